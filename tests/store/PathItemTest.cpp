/*
 * Pins down how a disk key and a path become a stored item and come back. The first tests hold the
 * table-driven checksum to a published check value and to a slow bitwise version kept here. The
 * later ones turn a search result into an item whose id is that checksum, read an item from a
 * database row, and finally send one through an in-memory database and compare it whole.
 */
#include "Dragnet/store/PathItem.h"
#include "Dragnet/store/Crc64.h"
#include "Dragnet/store/SQLite.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>

using trawler::crc64;
using trawler::crc64_ecma182;
using trawler::PathItem;
using trawler::SearchResult;
using trawler::SQLiteRow;

namespace {

const unsigned char* bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The standard's rule as written: eight shift steps per byte.
std::uint64_t bitwiseCrc(std::uint64_t value, const std::vector<unsigned char>& data)
{
    for (unsigned char byte : data) {
        // The byte enters at the top, highest bit first. Byte 0x01 on a value of 0 sets bit 56;
        // seven shifts move it to bit 63, and the eighth drops it and leaves the polynomial
        // 0x42F0E1EBA9EA3693.
        value ^= static_cast<std::uint64_t>(byte) << 56;
        for (int i = 0; i < 8; ++i)
            value = (value >> 63) ? (value << 1) ^ 0x42F0E1EBA9EA3693ULL : value << 1;
    }
    return value;
}

SearchResult result(std::optional<std::string> diskKey, std::string path)
{
    SearchResult made;
    made.diskKey = std::move(diskKey);
    made.path = std::move(path);
    return made;
}

// The id -12 is an arbitrary value, so finding it in the item shows that the column is read rather
// than the checksum computed anew.
SQLiteRow goodRow()
{
    SQLiteRow row;
    row.set("diskKey", "Data 1000 ext4 0");
    row.set("path", "/home/a.txt");
    row.set("insertDate", "2024-01-01 10:00:00");
    row.set("id", "-12");
    row.set("count", 3);
    row.set("modDate", 10);
    row.set("creationDate", 9);
    row.set("accessDate", 11);
    row.set("type", 0);
    row.set("size", 1234);
    row.set("rowSize", 80);
    return row;
}

} // namespace

TEST(Crc64, PublishedCheckValueAndSignedText)
{
    EXPECT_EQ(crc64_ecma182(0, bytes("123456789"), 9), 0x6C40DF5F0B497347ULL);
    EXPECT_EQ(crc64("123456789"), "7800480153909949255");
    EXPECT_EQ(crc64(""), "0");
    EXPECT_EQ(crc64("/"), "-3441179969441864438") << "top bit set prints negative";
    EXPECT_EQ(crc64(std::string_view("ab\0cd", 5)), crc64("ab")) << "the text ends at a NUL";
}

TEST(Crc64, NullDataZeroLengthAndContinuation)
{
    // Null data gives 0 whatever the start value, while zero length hands the start value 5 back.
    EXPECT_EQ(crc64_ecma182(5, nullptr, 10), 0u);
    EXPECT_EQ(crc64_ecma182(5, bytes("x"), 0), 5u);

    const std::string text = "Macintosh HD 1000 apfs 0/Users/someone/Documents/report.pdf";
    // The first 20 bytes end inside the key; their checksum is the start value for the rest, so a
    // long text can be fed in pieces.
    const std::uint64_t first = crc64_ecma182(0, bytes(text), 20);
    EXPECT_EQ(crc64_ecma182(first, bytes(text) + 20, text.size() - 20),
        crc64_ecma182(0, bytes(text), text.size()));
}

TEST(Crc64, TableAgreesWithTheBitwiseRule)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> data(random() % 300);
        for (auto& byte : data)
            byte = static_cast<unsigned char>(random());
        const std::uint64_t start = round % 2 ? random() : 0;
        ASSERT_EQ(crc64_ecma182(start, data.data(), data.size()), bitwiseCrc(start, data));
    }
}

TEST(PathItem, FromSearchResult)
{
    // A missing key gives no item, whereas the empty key below is a valid one.
    EXPECT_FALSE(PathItem::fromSearchResult(result(std::nullopt, "/a")));

    auto root = PathItem::fromSearchResult(result("", "/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, "-3441179969441864438") << "the empty key adds nothing to the checksum";

    SearchResult full = result("Data 1000 ext4 0", "/home/a.txt");
    full.size = 1234;
    full.modDate = 10;
    full.creationDate = -9;
    full.lastAccessDate = 11;
    full.maybeStale = true;
    auto item = PathItem::fromSearchResult(full);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->diskKey, "Data 1000 ext4 0");
    EXPECT_EQ(item->fullPath, "/home/a.txt");
    // Key and path are joined with no separator before the checksum.
    EXPECT_EQ(item->id, crc64("Data 1000 ext4 0/home/a.txt"));
    EXPECT_EQ(item->count, 0);
    EXPECT_EQ(item->size, 1234);
    EXPECT_EQ(item->modDate, 10);
    EXPECT_EQ(item->creationDate, -9);
    EXPECT_EQ(item->accessDate, 11);
}

TEST(PathItem, TypeFromDirectoryFlagAndSizeLimit)
{
    // isDirectory is still unset here, which gives type -1; false gives 0 and true gives 1.
    SearchResult r = result("", "/x");
    EXPECT_EQ(PathItem::fromSearchResult(r)->type, -1);
    r.isDirectory = false;
    EXPECT_EQ(PathItem::fromSearchResult(r)->type, 0);
    r.isDirectory = true;
    EXPECT_EQ(PathItem::fromSearchResult(r)->type, 1);

    // Sizes are unsigned in a result but signed in an item, so 2^63 - 1 is the last that fits and
    // one more gives no item.
    r.size = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(PathItem::fromSearchResult(r));
    r.size += 1; // 2^63
    EXPECT_FALSE(PathItem::fromSearchResult(r));
}

TEST(PathItem, FromRowChecksEveryColumnKind)
{
    auto item = PathItem::fromRow(goodRow());
    ASSERT_TRUE(item) << "extra columns are ignored";
    EXPECT_EQ(item->fullPath, "/home/a.txt");
    EXPECT_EQ(item->id, "-12");
    EXPECT_EQ(item->count, 3);
    EXPECT_EQ(item->accessDate, 11);
    EXPECT_EQ(item->creationDate, 9);

    struct Case {
        const char* column;
        std::optional<trawler::SQLiteValue> value; // absent: the column is left out
        bool givesRow;
    };
    // Kinds are not converted: the text 3 is refused for an integer and the integer 7 for a text.
    const Case cases[] = {
        { "count", trawler::SQLiteValue("3"), false },
        { "size", trawler::SQLiteValue(""), false }, // NULL in an integer column
        { "id", std::nullopt, false }, { "modDate", trawler::SQLiteValue(1.5), false },
        { "path", trawler::SQLiteValue(7), false },
        { "diskKey", trawler::SQLiteValue(""), true }, // NULL in a text column reads as empty
    };
    for (const Case& c : cases) {
        // The row is rebuilt without the column under test, then given the case's value, so it
        // differs from the good row in that column alone.
        SQLiteRow row;
        for (const auto& [name, value] : goodRow())
            if (name != c.column)
                row.set(name, value);
        if (c.value)
            row.set(c.column, *c.value);
        EXPECT_EQ(PathItem::fromRow(row).has_value(), c.givesRow) << c.column;
    }
}

TEST(PathItem, SurvivesATripThroughTheDatabase)
{
    trawler::SQLite db;
    ASSERT_FALSE(db.openInMemory());
    ASSERT_FALSE(db.query("create table rows (diskKey text, path text, id text, count integer, "
                          "modDate integer, creationDate integer, accessDate integer, type "
                          "integer, size integer)")
                     .error);
    // The path holds one precomposed and one decomposed accented letter, so normalising either way
    // would change the bytes.
    SearchResult r = result("Vol 12 ext4 5", "/caf\xc3\xa9/n\xcc\x83.txt");
    r.isDirectory = false;
    r.size = 99;
    r.modDate = 1;
    r.creationDate = 2;
    r.lastAccessDate = 3;
    const PathItem item = *PathItem::fromSearchResult(r);
    // No columns are named, so the bound values must follow the order of the create statement.
    ASSERT_FALSE(db.query("insert into rows values (?,?,?,?,?,?,?,?,?)",
                       { item.diskKey, item.fullPath, item.id, item.count, item.modDate,
                           item.creationDate, item.accessDate, item.type, item.size })
                     .error);
    auto rows = db.query("select * from rows").rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(PathItem::fromRow(rows[0]), item);
}
