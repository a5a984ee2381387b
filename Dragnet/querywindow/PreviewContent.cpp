/*
 * Turns one path into a kind of preview and the data for it, in steps that each narrow what is
 * left. The path must name a regular file that opens; its first bytes and its name then decide the
 * MIME type, and the type decides between decoding a picture and decoding text. The head read and
 * the picture decoder share one descriptor, so the decoder has to rewind it. Wherever a step gives
 * up, the result built so far is returned with its kind still `information`.
 */
#include "Dragnet/querywindow/PreviewContent.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawler {

namespace {
    // Closes the descriptor when it goes.
    struct Descriptor {
        int value = -1;
        ~Descriptor()
        {
            if (value >= 0)
                ::close(value);
        }
    };

    QByteArray readHead(int descriptor, qint64 limit)
    {
        QByteArray head(limit, Qt::Uninitialized);
        qint64 filled = 0;
        // One read may deliver less than was asked for, so the loop goes on until the limit or the
        // end of the file.
        while (filled < limit) {
            const ssize_t got
                = ::read(descriptor, head.data() + filled, static_cast<size_t>(limit - filled));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file and a negative count an error; both keep the bytes
            // already read.
            if (got <= 0)
                break;
            filled += got;
        }
        head.resize(filled);
        return head;
    }

    // Subtypes count too: source code or Markdown inherits text/plain and so passes as text.
    bool isA(const QMimeType& type, const char* name)
    {
        const QString wanted = QString::fromLatin1(name);
        return type.name() == wanted || type.inherits(wanted);
    }

    QImage readImage(int descriptor, QSize box, QSize& imageSize)
    {
        if (::lseek(descriptor, 0, SEEK_SET) != 0)
            return {};
        QFile file;
        if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return {};
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        QSize size = reader.size();
        // A picture turned by a quarter is decoded lying down: so is its box.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // With a quarter turn, a 4000 × 3000 picture and a 560 × 620 box, the box becomes 620 ×
        // 560, the picture is decoded at 620 × 465, and the automatic transform turns it to 465 ×
        // 620.
        if (turned)
            box.transpose();
        if (size.isValid() && box.isValid()
            && (size.width() > box.width() || size.height() > box.height()))
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (turned)
            size.transpose();
        imageSize = size.isValid() ? size : image.size();
        return image;
    }

    QString decodeText(const QByteArray& bytes, bool isHtml)
    {
        // A byte-order mark decides, then a page's own declaration, then UTF-8.
        const auto encoding = isHtml ? QStringConverter::encodingForHtml(bytes)
                                     : QStringConverter::encodingForData(bytes);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        // A character cut by the limit stays in the decoder and is left out.
        return decoder.decode(bytes);
    }
} // namespace

PreviewContent PreviewContent::load(const std::string& path, QSize imageBox)
{
    PreviewContent content;
    struct stat item { };
    // The check comes before the open because opening a FIFO for reading would block until a
    // writer appears.
    if (::stat(path.c_str(), &item) != 0 || !S_ISREG(item.st_mode))
        return content;
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) };
    if (file.value < 0)
        return content;

    const QByteArray head = readHead(file.value, textLimit);
    const std::string::size_type slash = path.find_last_of('/');
    const QString name = QFile::decodeName(
        QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(name, head);
    content.mimeType = type.name();

    if (QImageReader::supportedMimeTypes().contains(type.name().toLatin1())) {
        content.image = readImage(file.value, imageBox, content.imageSize);
        if (!content.image.isNull())
            content.kind = Kind::image;
        // A picture that fails to decode is not tried as text; it keeps its MIME type and falls
        // back to its information.
        return content;
    }

    const bool textual = isA(type, "text/plain");
    if (!textual || head.contains('\0'))
        return content;
    const bool isHtml = isA(type, "text/html");
    content.text = decodeText(head, isHtml);
    // A file of 300 KB gives a head of 262144 bytes, less than its 307200, so it counts as
    // truncated.
    content.truncated = item.st_size > head.size();
    if (isHtml)
        content.kind = Kind::html;
    else if (isA(type, "text/markdown"))
        content.kind = Kind::markdown;
    else
        content.kind = Kind::plainText;
    return content;
}

} // namespace trawler
