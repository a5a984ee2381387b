/*
 * Runs the container helpers on small literal inputs, mostly at their edges: empty containers,
 * indexes outside the range, repeated values and lookups that must fail. Misses are expected as
 * empty optionals or index 0 rather than as errors. The lookup by field name also needs a type
 * that describes its own fields, which the local row type provides.
 */
#include "Toolbelt/CollectionExtensions.h"
#include "Toolbelt/FindElement.h"
#include "Toolbelt/HashedArray.h"

#include <QString>
#include <climits>
#include <gtest/gtest.h>
#include <string>

using namespace toolbelt;

TEST(CollectionExtensions, HasContents)
{
    EXPECT_FALSE(hasContents(std::string()));
    EXPECT_TRUE(hasContents(std::string(" ")));
    EXPECT_FALSE(hasContents(QString()));
    EXPECT_FALSE(hasContents(std::vector<int>()));
    EXPECT_TRUE(hasContents(std::vector<int> { 0 }));
}

TEST(CollectionExtensions, SafeSubscriptAndWrapping)
{
    const std::vector<int> three { 10, 20, 30 };
    EXPECT_EQ(subscriptSafe(three, 0), 10);
    EXPECT_EQ(subscriptSafe(three, -1), std::nullopt);
    EXPECT_EQ(subscriptSafe(three, 3), std::nullopt);
    // The result is the index after the given one, so with three elements 0 gives 1 and 2 wraps to
    // 0. Adding one to LLONG_MAX would overflow, so that input needs a range check first. Negative
    // indexes and an empty vector give 0 as well, which for the empty vector is not a usable
    // index.
    EXPECT_EQ(indexAfterWrapping(three, 0), 1);
    EXPECT_EQ(indexAfterWrapping(three, 1), 2);
    EXPECT_EQ(indexAfterWrapping(three, 2), 0);
    EXPECT_EQ(indexAfterWrapping(three, LLONG_MAX), 0);
    EXPECT_EQ(indexAfterWrapping(three, -5), 0);
    EXPECT_EQ(indexAfterWrapping(std::vector<int>(), 0), 0);
}

TEST(CollectionExtensions, RemoveEveryEqualElement)
{
    std::vector<int> numbers { 1, 1, 2, 1, 3 };
    // arrayRemoving leaves its input alone, still five elements, while remove changes the vector
    // in place.
    const auto copy = arrayRemoving(numbers, 1);
    EXPECT_EQ(copy, (std::vector<int> { 2, 3 }));
    EXPECT_EQ(numbers.size(), 5u);
    remove(numbers, 1);
    EXPECT_EQ(numbers, (std::vector<int> { 2, 3 }));
}

TEST(CollectionExtensions, HashedArrayKeepsOneEntryPerItem)
{
    HashedArray<std::string> items;
    items.append("a");
    items.append("a");
    EXPECT_EQ(items.contents.size(), 1u);
    EXPECT_TRUE(items.contains("a"));
    EXPECT_FALSE(items.contains("b"));
    // A copy has its own contents, so appending to it must not reach the original.
    HashedArray<std::string> copy = items;
    copy.append("b");
    EXPECT_FALSE(items.contains("b"));
}

namespace {

struct Row {
    int id;
    std::string label;
    // Pairs each name with a member pointer, which is how findElement gets from a text name to a
    // field.
    static constexpr auto namedFields()
    {
        return std::make_tuple(NamedField { "id", &Row::id }, NamedField { "label", &Row::label });
    }
};

} // namespace

TEST(CollectionExtensions, FindElementByNamedField)
{
    const std::vector<Row> rows { { 3, "x" }, { 7, "first" }, { 7, "second" } };
    // Two rows have id 7, and the first in vector order wins.
    EXPECT_EQ(findElement("id", 7, rows)->label, "first");
    EXPECT_FALSE(findElement("id", std::string("7"), rows)); // the right name, another type
    EXPECT_FALSE(findElement("ID", 7, rows));
    EXPECT_EQ(findElement("label", std::string("x"), rows)->id, 3);
    EXPECT_FALSE(findElement("id", 8, rows));
}
