#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace trawler {

// The rounded bubble that the path bar shows over the path segment that changed: filled with the
// selection colour, outlined in a darker shade of it, with the segment's name inside in the
// selected-text colour. Where a theme's pair of these two does not read well (white on a light
// blue), the fill is darkened until it does. The path
// bar fades it out through `alphaValue`; it never takes mouse clicks, so the path below stays
// clickable while it fades.
class BubbleView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alphaValue READ alphaValue WRITE setAlphaValue)
public:
    // How far the outline's shade lies toward black.
    static constexpr double borderShadowLevel = 0.25;
    static constexpr double cornerRadius = 5.5;

    explicit BubbleView(QWidget* parent = nullptr);

    // The colours follow the palette, so the bubble reads in light and dark themes alike.
    QColor tagBackGroundColor() const;
    QColor tagBorderColor() const;
    QColor textColor() const;

    // The text inside the bubble.
    QString stringValue() const { return stringValue_; }
    void setStringValue(const QString& text);
    // The font of the text; the path bar gives it the path's font so the name sits over itself.
    void setTextFont(const QFont& font);

    qreal alphaValue() const { return alphaValue_; }
    void setAlphaValue(qreal alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString stringValue_;
    qreal alphaValue_ = 1.0;
};

} // namespace trawler
