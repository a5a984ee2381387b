/*
 * Turns property list bytes into a tree of QVariants, choosing the reader by how the data starts:
 * a binary marker, an XML opening, or else JSON. The XML and binary readers are recursive, and a
 * failure at any depth travels up as an absent value, so a caller gets a whole tree or nothing.
 * Both bound the nesting, and the binary one also checks offsets and counts the objects it visits.
 * Fetching one text by key path loads a file, parses it the same way and searches the finished
 * tree.
 */
#include "Toolbelt/PropertyListSerialization.h"

#include "Toolbelt/KeyValueCoding.h"
#include "Toolbelt/URLExtensions.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <vector>

namespace toolbelt {

namespace {

    constexpr int maximumDepth = 512; // deeper nesting is treated as damage, not recursed into

    // Nothing for a date that is not a number or lies so far out that its milliseconds do not
    // fit a 64-bit count: such a value is damage, and converting it would be undefined.
    std::optional<QDateTime> dateFrom2001(double seconds)
    {
        // Times 1000 this is 9.0e18, just under the 64-bit limit of about 9.22e18, so llround()
        // cannot overflow.
        constexpr double farthest = 9.0e15; // about 285 million years either way
        if (!std::isfinite(seconds) || std::fabs(seconds) > farthest)
            return std::nullopt;
        const QDateTime date = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
                                   .addMSecs(qint64(std::llround(seconds * 1000.0)));
        if (!date.isValid())
            return std::nullopt;
        return date;
    }

    // XML: <plist version="1.0"> holding one value.
    class XmlReader {
    public:
        explicit XmlReader(const QByteArray& data)
            : xml_(data)
        {
        }

        std::optional<QVariant> read()
        {
            // The first start element must be the plist and the second its value; an empty plist
            // meets its end tag first and yields nothing.
            if (!nextStart() || xml_.name() != u"plist" || !nextStart())
                return std::nullopt;
            auto value = readValue(0);
            if (!value || xml_.hasError())
                return std::nullopt;
            return value;
        }

    private:
        // Moves to the next start element, passing over text and comments. False means either that
        // the enclosing element ended or that the XML is broken, so a loop that stops on it must
        // ask hasError() which it was.
        bool nextStart()
        {
            while (!xml_.atEnd()) {
                const auto token = xml_.readNext();
                if (token == QXmlStreamReader::StartElement)
                    return true;
                if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::Invalid)
                    return false;
            }
            return false;
        }

        // Reads the value whose start element is current, through its end element.
        std::optional<QVariant> readValue(int depth)
        {
            // The top value has depth 0, so depth 512 is still read and 513 is refused.
            if (depth > maximumDepth)
                return std::nullopt;
            const QString name = xml_.name().toString();
            if (name == u"dict") {
                QVariantMap map;
                // Each round takes a key element and then a value element. After readElementText()
                // the reader stands on the key's end tag, so nextStart() goes on to the value; a
                // key without one meets the dictionary's end tag and fails.
                while (nextStart()) {
                    if (xml_.name() != u"key")
                        return std::nullopt;
                    const QString key = xml_.readElementText();
                    if (xml_.hasError() || !nextStart())
                        return std::nullopt;
                    auto value = readValue(depth + 1);
                    if (!value)
                        return std::nullopt;
                    map.insert(key, *value);
                }
                return xml_.hasError() ? std::nullopt : std::optional<QVariant>(map);
            }
            if (name == u"array") {
                QVariantList list;
                while (nextStart()) {
                    auto value = readValue(depth + 1);
                    if (!value)
                        return std::nullopt;
                    list.append(*value);
                }
                return xml_.hasError() ? std::nullopt : std::optional<QVariant>(list);
            }
            if (name == u"true" || name == u"false") {
                // The element's name is the value; skipping to its end tag leaves the reader where
                // the enclosing loop expects it.
                xml_.skipCurrentElement();
                return QVariant(name == u"true");
            }
            // The remaining kinds hold text alone. A child element inside one is an error for
            // readElementText().
            const QString text = xml_.readElementText();
            if (xml_.hasError())
                return std::nullopt;
            bool ok = true;
            if (name == u"string")
                return QVariant(text);
            if (name == u"integer") {
                // Overflow and stray characters clear `ok`, so "12x" is refused rather than read
                // as 12.
                const qlonglong number = text.trimmed().toLongLong(&ok);
                return ok ? std::optional<QVariant>(number) : std::nullopt;
            }
            if (name == u"real") {
                const double number = text.trimmed().toDouble(&ok);
                return ok ? std::optional<QVariant>(number) : std::nullopt;
            }
            // Line breaks and indentation in the element do no harm: fromBase64() skips characters
            // outside its alphabet by default.
            if (name == u"data")
                return QVariant(QByteArray::fromBase64(text.toLatin1()));
            if (name == u"date") {
                const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
                return date.isValid() ? std::optional<QVariant>(date) : std::nullopt;
            }
            return std::nullopt;
        }

        QXmlStreamReader xml_;
    };

    // Binary: objects addressed through an offset table described by a 32-byte trailer.
    class BinaryReader {
    public:
        explicit BinaryReader(const QByteArray& data)
            : data_(reinterpret_cast<const unsigned char*>(data.constData()))
            , size_(std::size_t(data.size()))
        {
        }

        std::optional<QVariant> read()
        {
            // Header and trailer are the least the data can hold. This check also keeps every
            // later `size_ - 32` from wrapping around.
            if (size_ < 8 + 32 || std::memcmp(data_, "bplist00", 8) != 0)
                return std::nullopt;
            const unsigned char* trailer = data_ + size_ - 32;
            offsetSize_ = trailer[6];
            refSize_ = trailer[7];
            const auto count = number(trailer + 8, 8);
            const auto top = number(trailer + 16, 8);
            const auto tableOffset = number(trailer + 24, 8);
            // The table must start between header and trailer. Dividing the room left, instead of
            // multiplying the count, keeps a huge count from overflowing: 100 bytes of room and
            // 2-byte entries admit at most 50 objects.
            if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0
                || top >= count || tableOffset < 8 || tableOffset >= size_ - 32
                || count > (size_ - 32 - tableOffset) / offsetSize_)
                return std::nullopt;
            objectCount_ = count;
            tableOffset_ = tableOffset;
            return object(top, 0);
        }

    private:
        // Reads up to 8 bytes as one big-endian number: 0x01 0x02 gives 258. The caller has
        // checked that they lie inside the data.
        static std::uint64_t number(const unsigned char* at, std::size_t bytes)
        {
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                value = (value << 8) | at[i];
            return value;
        }

        // True when `length` bytes from `offset` end before the trailer. Testing the offset first
        // keeps the subtraction from wrapping, and no sum is formed that could overflow.
        bool within(std::uint64_t offset, std::uint64_t length) const
        {
            return offset <= size_ - 32 && length <= size_ - 32 - offset;
        }

        // The element count of a container, string or data object at `offset`; moves `offset`
        // past the marker (and the extra count object).
        std::optional<std::uint64_t> length(std::uint64_t& offset, unsigned info)
        {
            ++offset;
            // Counts up to 14 sit in the marker itself; 15 says that an integer object with the
            // count follows. For 0x5F 0x10 0x14 the count is 20 and `offset` ends three bytes past
            // the marker.
            if (info != 0xF)
                return info;
            if (!within(offset, 1) || (data_[offset] & 0xF0) != 0x10)
                return std::nullopt;
            const std::uint64_t bytes = 1u << (data_[offset] & 0x0F);
            if (bytes > 8 || !within(offset + 1, bytes))
                return std::nullopt;
            const auto count = number(data_ + offset + 1, bytes);
            offset += 1 + bytes;
            return count;
        }

        std::optional<QVariant> object(std::uint64_t index, int depth)
        {
            // An object reached again counts as another visit, so repeated references use up the
            // same limit. A container that refers to itself is stopped by the depth limit.
            if (index >= objectCount_ || depth > maximumDepth || ++visits_ > maximumVisits)
                return std::nullopt;
            // The index is below the object count, which read() fitted into the table, so only the
            // offset found there needs checking.
            std::uint64_t offset = number(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
            if (offset < 8 || !within(offset, 1))
                return std::nullopt;
            const unsigned marker = data_[offset];
            const unsigned info = marker & 0x0F;
            switch (marker >> 4) {
            case 0x0:
                if (info == 0x8 || info == 0x9)
                    return QVariant(info == 0x9);
                return std::nullopt;
            case 0x1: {
                // The width is a power of two: `info` 0 to 3 means 1, 2, 4 or 8 bytes, and the
                // next line refuses the rest.
                const std::uint64_t bytes = 1u << info;
                if (bytes > 8 || !within(offset + 1, bytes))
                    return std::nullopt;
                const std::uint64_t raw = number(data_ + offset + 1, bytes);
                // 8-byte integers are signed; shorter ones are unsigned.
                return QVariant(qlonglong(std::int64_t(raw)));
            }
            case 0x2:
            case 0x3: {
                const std::uint64_t bytes = (marker >> 4) == 0x3 ? 8 : 1u << info;
                if ((marker >> 4) == 0x3 && info != 0x3)
                    return std::nullopt;
                if ((bytes != 4 && bytes != 8) || !within(offset + 1, bytes))
                    return std::nullopt;
                const std::uint64_t raw = number(data_ + offset + 1, bytes);
                double real;
                if (bytes == 4) {
                    float f;
                    // number() has already put the bytes in host order. Narrowing to 32 bits first
                    // makes memcpy() copy the float's own bits on either byte order.
                    const auto narrow = std::uint32_t(raw);
                    std::memcpy(&f, &narrow, 4);
                    real = f;
                } else {
                    std::memcpy(&real, &raw, 8);
                }
                if ((marker >> 4) != 0x3)
                    return QVariant(real);
                const std::optional<QDateTime> date = dateFrom2001(real);
                return date ? std::optional<QVariant>(*date) : std::nullopt;
            }
            case 0x4:
            case 0x5:
            case 0x6: {
                // This must come before `offset` is used, because length() moves it to the first
                // content byte.
                const auto count = length(offset, info);
                const std::uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
                // Comparing the count with the data size first keeps the products here and in the
                // containers below from overflowing.
                if (!count || *count > size_ || !within(offset, *count * unit))
                    return std::nullopt;
                const char* bytes = reinterpret_cast<const char*>(data_ + offset);
                if ((marker >> 4) == 0x4)
                    return QVariant(QByteArray(bytes, qsizetype(*count)));
                if ((marker >> 4) == 0x5)
                    return QVariant(QString::fromLatin1(bytes, qsizetype(*count)));
                QString text(qsizetype(*count), Qt::Uninitialized);
                for (std::uint64_t i = 0; i < *count; ++i)
                    text[qsizetype(i)] = QChar(char16_t(number(data_ + offset + 2 * i, 2)));
                return QVariant(text);
            }
            case 0xA:
            case 0xD: {
                const bool isDictionary = (marker >> 4) == 0xD;
                const auto count = length(offset, info);
                if (!count || *count > size_
                    || !within(offset, *count * refSize_ * (isDictionary ? 2 : 1)))
                    return std::nullopt;
                QVariantList list;
                QVariantMap map;
                for (std::uint64_t i = 0; i < *count; ++i) {
                    // A dictionary stores all its key references first, then all its value
                    // references. With 3 entries the keys are references 0 to 2 and the values 3
                    // to 5, so key 1 belongs to value 4.
                    const auto valueRef = number(
                        data_ + offset + (isDictionary ? *count + i : i) * refSize_, refSize_);
                    auto value = object(valueRef, depth + 1);
                    if (!value)
                        return std::nullopt;
                    if (!isDictionary) {
                        list.append(*value);
                        continue;
                    }
                    auto key = object(number(data_ + offset + i * refSize_, refSize_), depth + 1);
                    // A key of any kind but text fails the whole dictionary instead of being
                    // converted. A repeated key keeps the later value.
                    if (!key || key->metaType() != QMetaType::fromType<QString>())
                        return std::nullopt;
                    map.insert(key->toString(), *value);
                }
                return isDictionary ? QVariant(map) : QVariant(list);
            }
            default:
                return std::nullopt;
            }
        }

        const unsigned char* data_;
        std::size_t size_;
        // Objects may be shared, so a small file can describe a huge tree: the walk is bounded.
        static constexpr std::uint64_t maximumVisits = 1'000'000;
        std::uint64_t offsetSize_ = 0, refSize_ = 0, objectCount_ = 0, tableOffset_ = 0,
                      visits_ = 0;
    };

} // namespace

std::optional<QVariant> PropertyListSerialization::propertyList(const QByteArray& data)
{
    if (data.startsWith("bplist00"))
        return BinaryReader(data).read();
    // A look at the first 64 bytes is enough to choose; the reader still gets all the data.
    const QByteArray start = data.left(64).trimmed();
    if (start.startsWith("<?xml") || start.startsWith("<!DOCTYPE") || start.startsWith("<plist"))
        return XmlReader(data).read();
    QJsonParseError error;
    // JSON has no marker to look for, so it comes last and its parser decides.
    const QJsonDocument json = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || json.isNull())
        return std::nullopt;
    return json.toVariant();
}

std::optional<QString> PropertyListSerialization::fetchSingleValueForKey(
    QStringView keyPath, std::string_view fromPath)
{
    QFile file(QString::fromStdString(expandingTildeInPath(fromPath)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // readAll() returns what it got even after a read error, so the error is asked for separately
    // and half a file is not parsed.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const auto root = propertyList(data);
    if (!root)
        return std::nullopt;
    return typedValueForKeyPath<QString>(*root, keyPath);
}

} // namespace toolbelt
