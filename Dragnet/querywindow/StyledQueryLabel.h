#pragma once

#include "Dragnet/language/StyledQueryString.h"

#include <QWidget>

namespace trawler {

// One line of a styled query, drawn centred at an opacity of its own, so that two such labels
// laid on one another can fade into each other.
class StyledQueryLabel : public QWidget {
    Q_OBJECT
public:
    explicit StyledQueryLabel(QWidget* parent = nullptr);

    void setAttributedText(const StyledQueryString& styled);
    QString text() const { return styled.string; }
    const StyledQueryString& attributedText() const { return styled; }

    // 0 is invisible, 1 opaque.
    void setAlpha(double alpha);
    double alpha() const { return opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    StyledQueryString styled;
    double opacity = 1.0;
};

} // namespace trawler
