#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <string>

namespace trawler {

// What the preview panel shows of one item, read off the GUI thread: a picture scaled while it
// is decoded, the beginning of a text, a page or Markdown document, or, for anything else, only
// the item's information (which the panel reads itself).
struct PreviewContent {
    enum class Kind { information, image, plainText, html, markdown };

    Kind kind = Kind::information;
    // A picture no larger than the box it was read for.
    QImage image;
    // The picture's own size.
    QSize imageSize;
    // The text as read: at most `textLimit` bytes of the file.
    QString text;
    // The file holds more text than is shown.
    bool truncated = false;
    // The MIME type the file was found to have.
    QString mimeType;

    // How much of a text is read.
    static constexpr qint64 textLimit = 256 * 1024;

    // Reads the item at `path` (its bytes as the file system gave them); a picture is scaled
    // down to fit `imageBox` as it is decoded. Runs on any thread; never fails: what cannot be
    // read is shown by its information.
    static PreviewContent load(const std::string& path, QSize imageBox);
};

} // namespace trawler
