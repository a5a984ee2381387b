/*
 * Checks typed lookup in dictionaries and the reading of property lists in XML, binary and JSON
 * form. Parsed data becomes nested QVariant maps and lists; a dotted key path is followed through
 * the maps, and the value at its end is returned if it has the requested type. Absence, a wrong
 * type and damaged input end in an empty optional, and a keyed lookup can also name the failing
 * key in an error. Binary lists are built byte by byte here, so that single fields can be damaged
 * at known offsets.
 */
#include "Toolbelt/KeyValueCoding.h"
#include "Toolbelt/PropertyListSerialization.h"
#include "Toolbelt/ValueForKey.h"

#include "TempTree.h"

#include <QDateTime>
#include <QFile>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace toolbelt;

TEST(ValueForKey, TypedLookupFailsWithTheKeyInTheDomain)
{
    const QVariantMap dictionary { { "name", "Trawler" }, { "count", 3 }, { "ratio", 2.0 },
        { "half", 0.5 }, { "flag", true } };
    platform::Error error;
    EXPECT_EQ(valueForKey<QString>("name", dictionary, &error), "Trawler");
    EXPECT_EQ(valueForKey<int>("count", dictionary), 3);
    EXPECT_EQ(valueForKey<long long>("ratio", dictionary), 2); // a whole number read as an integer
    EXPECT_EQ(valueForKey<double>("count", dictionary), 3.0);

    EXPECT_FALSE(valueForKey<int>("missing", dictionary, &error));
    EXPECT_EQ(error, (platform::Error { "valueForKey failed: missing", 0, {} }));
    error = {};
    EXPECT_FALSE(valueForKey<int>("name", dictionary, &error));
    EXPECT_EQ(error.domain, "valueForKey failed: name");
    // 0.5 would lose its fraction as an integer and is refused, while the 2.0 above converts.
    // Booleans and numbers do not stand in for each other in either direction.
    EXPECT_FALSE(valueForKey<int>("half", dictionary));
    EXPECT_FALSE(valueForKey<int>("flag", dictionary));
    EXPECT_FALSE(valueForKey<bool>("count", dictionary));
    // A negative number does not wrap round to a large unsigned one; the same value is fine for a
    // signed type.
    EXPECT_FALSE(valueForKey<unsigned>("negative", QVariantMap { { "negative", -1 } }));
    EXPECT_EQ(valueForKey<int>("negative", QVariantMap { { "negative", -1 } }), -1);

    // The type of the fallback decides the type looked up, and the fallback is returned for a
    // wrong type just as for a missing key.
    EXPECT_EQ(valueForKey("missing", dictionary, 42), 42);
    EXPECT_EQ(valueForKey("name", dictionary, 42), 42);
    EXPECT_EQ(valueForKey("name", dictionary, QString("x")), "Trawler");
}

TEST(KeyValueCoding, FollowsNestedDictionaries)
{
    const QVariant root = QVariantMap { { "a", QVariantMap { { "b", "text" }, { "n", 5 } } },
        { "list", QVariantList { 1 } } };
    EXPECT_EQ(typedValueForKeyPath<QString>(root, u"a.b"), "text");
    // The number is found but not turned into text.
    EXPECT_EQ(typedValueForKeyPath<QString>(root, u"a.n"), std::nullopt);
    EXPECT_EQ(typedValueForKeyPath<int>(root, u"a.n"), 5);
    EXPECT_EQ(typedValueForKeyPath<QString>(root, u"a.c"), std::nullopt);
    // A list on the way has no keys, so the path ends there without a value.
    EXPECT_EQ(typedValueForKeyPath<QString>(root, u"list.x"), std::nullopt);
    EXPECT_EQ(typedValueForKeyPath<QString>(QVariant(QVariantList {}), u"a"), std::nullopt);
}

namespace {

QByteArray binaryPlist(bool numberLeaf)
{
    // {"a": {"b": "hi"}} (or 7 in place of "hi"), one-byte offsets and references.
    QByteArray data("bplist00");
    const QByteArray objects[] = { QByteArray("\xD1\x01\x02", 3),
        QByteArray("\x51"
                   "a",
            2),
        QByteArray("\xD1\x03\x04", 3),
        QByteArray("\x51"
                   "b",
            2),
        numberLeaf ? QByteArray("\x10\x07", 2)
                   : QByteArray("\x52"
                                "hi",
                       3) };
    QByteArray table;
    for (const QByteArray& object : objects) {
        // The offset is noted before the object is appended. With objects of 3, 2, 3, 2 and 3
        // bytes after the 8-byte header, the table reads 8, 11, 13, 16, 18 and itself starts at
        // 21.
        table.append(char(data.size()));
        data.append(object);
    }
    const char tableOffset = char(data.size());
    data.append(table);
    // The 32-byte trailer: six zero bytes, the offset size, the reference size, then the object
    // count, the top object and the table's position as 8-byte big-endian numbers.
    data.append(QByteArray(6, '\0'));
    data.append('\x01').append('\x01');
    data.append(QByteArray(7, '\0')).append('\x05');
    data.append(QByteArray(8, '\0'));
    data.append(QByteArray(7, '\0')).append(tableOffset);
    return data;
}

// The %1 is filled in through QString::arg, so each test can choose the text found at a.b.
const char* const xmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>a</key>
    <dict>
        <key>b</key>
        <string>%1</string>
        <key>n</key>
        <integer>12</integer>
        <key>yes</key>
        <true/>
    </dict>
</dict>
</plist>
)";

} // namespace

TEST(PropertyList, FetchSingleValueFromEachFormat)
{
    testsupport::TempTree tree;
    // The file is closed when the lambda returns, so its bytes are on disk before the path is
    // handed to the reader.
    auto write = [&](const std::string& name, const QByteArray& bytes) {
        QFile file(QString::fromStdString(tree.path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return tree.path(name);
    };
    const auto xml = write("x.plist", QString(xmlPlist).arg("from xml").toUtf8());
    const auto binary = write("b.plist", binaryPlist(false));
    const auto binaryNumber = write("n.plist", binaryPlist(true));
    const auto json = write("j.json", R"({"a": {"b": "from json"}})");
    const auto array
        = write("array.plist", R"(<plist version="1.0"><array><string>x</string></array></plist>)");
    const auto junk = write("junk.plist", "not a property list");
    // The whole list is 58 bytes, so 30 keep the objects and the offset table but only 4 bytes of
    // the trailer.
    const auto truncated = write("cut.plist", binaryPlist(false).left(30));

    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.b", xml), "from xml");
    // The integer 12 is present, but a single value is fetched as text and numbers are not
    // converted.
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.n", xml), std::nullopt);
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.b", binary), "hi");
    EXPECT_EQ(
        PropertyListSerialization::fetchSingleValueForKey(u"a.b", binaryNumber), std::nullopt);
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.b", json), "from json");
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a", array), std::nullopt);
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.b", junk), std::nullopt);
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.b", truncated), std::nullopt);
    EXPECT_EQ(PropertyListSerialization::fetchSingleValueForKey(u"a.b", tree.path("missing")),
        std::nullopt);

    const auto parsed
        = PropertyListSerialization::propertyList(QString(xmlPlist).arg("x").toUtf8());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(typedValueForKeyPath<bool>(*parsed, u"a.yes"), true);
    EXPECT_EQ(typedValueForKeyPath<long long>(*parsed, u"a.n"), 12);
}

TEST(PropertyList, DamagedBinaryListsAreRefusedNotFollowed)
{
    QByteArray data = binaryPlist(false);
    // Point the top dictionary's value at itself: a cycle.
    QByteArray cycle = data;
    // Byte 10 is the third byte of the first object, its value reference. Changing it from 2 to 0
    // makes the dictionary contain itself, which a reader without a cycle check would follow
    // without end.
    cycle[10] = '\x00';
    EXPECT_EQ(PropertyListSerialization::propertyList(cycle), std::nullopt);
    // A reference, an offset, the offset size, the reference size, the object count and the top
    // object each pushed out of range.
    const int trailer = int(data.size()) - 32;
    // Byte 9 is the top dictionary's key reference and byte 21 the first table entry. The last
    // three positions are the lowest bytes of 8-byte numbers. 0x7F is 127, beyond both the 5
    // objects and the 58 bytes.
    for (int at : { 9, 21, trailer + 6, trailer + 7, trailer + 15, trailer + 23, trailer + 31 }) {
        QByteArray broken = data;
        broken[at] = '\x7F';
        EXPECT_EQ(PropertyListSerialization::propertyList(broken), std::nullopt) << "byte " << at;
    }
}

namespace {
// A binary list whose only object is a date `seconds` after 2001-01-01.
QByteArray binaryDate(double seconds)
{
    QByteArray data("bplist00");
    data.append('\x33');
    quint64 raw;
    // Copies the bits of the double into an integer so that the shifts can write them highest byte
    // first, whatever the byte order of the machine.
    std::memcpy(&raw, &seconds, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        data.append(char((raw >> shift) & 0xFF));
    data.append('\x08'); // the offset table: object 0 at byte 8
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = 1; // one object
    // 8 header bytes, 1 marker and 8 bytes of date put the table at 17.
    trailer[31] = 17; // the offset table's position
    return data + trailer;
}
} // namespace

TEST(PropertyList, DatesOutOfRangeAreRefusedAsDamage)
{
    const QDateTime start(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(PropertyListSerialization::propertyList(binaryDate(0))->toDateTime(), start);
    // One day and half a second: the fraction survives as 500 ms.
    EXPECT_EQ(PropertyListSerialization::propertyList(binaryDate(86400.5))->toDateTime(),
        start.addMSecs(86'400'500));
    // Dates before 2001 are negative; this is the distance back to the Unix epoch, 11,323 days of
    // 86,400 s.
    EXPECT_EQ(PropertyListSerialization::propertyList(binaryDate(-978307200))->toDateTime(),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    // NaN and the infinities have no date, and 9.3e15 s is 9.3e18 ms, just above the largest
    // signed 64-bit value of about 9.22e18.
    for (const double damaged : { std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 9.3e18 / 1000 })
        EXPECT_EQ(PropertyListSerialization::propertyList(binaryDate(damaged)), std::nullopt)
            << damaged;
}
