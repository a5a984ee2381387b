#pragma once

#include <QImage>
#include <QRectF>
#include <QTextEdit>
#include <QTextFormat>

#include <optional>
#include <utility>
#include <vector>

namespace trawler {

// The read-only text view of the path bar. Besides the text it draws a small image inside every
// run that carries `ImageKey`, reports where the run that carries `HiliteKey` lies (the path bar
// puts its bubble there), opens the folder of a link that is clicked, and offers no selection and
// no context menu.
class TaggedTextView : public QTextEdit {
    Q_OBJECT
public:
    // Character-format properties. "Hilite": any value marks the run `firstTagRect` reports.
    // "Image": a QImage drawn inside the run; a value of another type draws nothing.
    static constexpr int HiliteKey = QTextFormat::UserProperty + 1;
    static constexpr int ImageKey = QTextFormat::UserProperty + 2;

    // Where an image sits in its run: the first one of a drawing pass this far from the run's
    // start, every later one further in (past the blanks and the › of a path separator).
    static constexpr double firstImageOffset = 5.0;
    static constexpr double imageOffset = 17.0;

    explicit TaggedTextView(QWidget* parent = nullptr);

    // The rectangle of the highlighted run, a little larger than its text, in the coordinates of
    // the window's content (its central widget; the top-level widget without one); nothing when
    // no run is highlighted. With several highlighted runs, the last one's.
    std::optional<QRectF> firstTagRect() const;
    // The bounding rectangle of a range of characters, in viewport coordinates (the lines the
    // range touches, at their full text height).
    QRectF rectForRange(int start, int length) const;
    // Where each image of the text goes, in viewport coordinates, in text order.
    std::vector<QRectF> imageRects() const;

    // The widget a window's content is measured in: its central widget, else the top-level one.
    QWidget* contentView() const;

    // A click on a link: a non-empty link is a path, opened as a double click in the file
    // manager would open it.
    virtual void clicked(const QString& link, int characterIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The image runs and the highlighted runs, as (start, length) in text order.
    template <class Visit> void forEachRun(Visit&& visit) const;
    std::vector<std::pair<QRectF, QImage>> placedImages() const;

    QString pressedLink;
};

} // namespace trawler
