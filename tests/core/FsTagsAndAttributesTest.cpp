/*
 * Checks colour tags and extended attributes on a real temporary file, with no fakes in between.
 * The fixture first makes sure the file system accepts user attributes, then the tests write
 * attributes with raw system calls or the platform writer and read them back through FSUtilities
 * and the platform reader. The raw calls put text and names on disk exactly as the test chose
 * them.
 */
#include "Dragnet/core/FSUtilities.h"
#include "Platform/fs/ExtendedAttributes.h"
#include "TempTree.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

using namespace trawler;

namespace {

class FsTagsAndAttributesTest : public testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so a file system without user
    // attributes gives a skip and not a failure. The probe is removed again because AttributeNames
    // expects to start with an empty list.
    void SetUp() override
    {
        if (::setxattr(file.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes here (errno " << errno << ")";
        ::removexattr(file.c_str(), "user.probe");
    }
    testsupport::TempTree tree { "file.txt=x" };
    // Initialised from tree, so it must stay declared after it.
    std::string file = tree.path("file.txt");
};

QColor labelColor(const std::string& name)
{
    // Labels and colours are parallel lists joined by index. A name that isn't a label gives an
    // index equal to the number of labels.
    const auto& labels = FSUtilities::fileLabels();
    const auto index = std::find(labels.begin(), labels.end(), name) - labels.begin();
    return FSUtilities::fileLabelColors().at(static_cast<std::size_t>(index));
}

TEST_F(FsTagsAndAttributesTest, TagColoursFollowTagOrder)
{
    EXPECT_TRUE(FSUtilities::colorsForFile(file).empty());
    ASSERT_TRUE(platform::writeTagNames(file, { "Work", "Travel" }));
    // Tags whose names are not labels are stored but yield no colour.
    EXPECT_TRUE(FSUtilities::colorsForFile(file).empty());
    // One string covers the parsing rules: the blank before Work is trimmed, the empty entry is
    // dropped, and the repeated Red is kept. Names match by case, so red is read as a tag but has
    // no colour, which leaves three colours from five tags.
    const std::string stored = "Red, Work,Blue,,red,Red";
    ASSERT_EQ(
        ::setxattr(file.c_str(), platform::tagsAttributeName, stored.data(), stored.size(), 0), 0);
    EXPECT_EQ(FSUtilities::colorsForFile(file),
        (std::vector<QColor> { labelColor("Red"), labelColor("Blue"), labelColor("Red") }));
    EXPECT_EQ(platform::readTagNames(file),
        (std::vector<std::string> { "Red", "Work", "Blue", "red", "Red" }));
    EXPECT_TRUE(FSUtilities::colorsForFile(tree.path("missing")).empty());
    EXPECT_FALSE(platform::readTagNames(tree.path("missing")));
}

TEST_F(FsTagsAndAttributesTest, AttributeNames)
{
    EXPECT_TRUE(FSUtilities::listExtendedAttributes(file).empty());
    ASSERT_EQ(::setxattr(file.c_str(), "user.first", "1", 1, 0), 0);
    // The literal is split because b, a and d are hex digits and would otherwise be read as part
    // of the escape.
    ASSERT_EQ(::setxattr(file.c_str(),
                  "user.\xFF"
                  "bad",
                  "1", 1, 0),
        0);
    ASSERT_TRUE(platform::writeTagNames(file, { "Green" }));
    auto names = FSUtilities::listExtendedAttributes(file);
    // The system promises no order for attribute names, hence the sort. The name with the byte FF
    // is not valid UTF-8 and is left out of the list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "user.first", "user.xdg.tags" }));
    EXPECT_TRUE(FSUtilities::listExtendedAttributes(tree.path("missing")).empty());
    ASSERT_TRUE(platform::writeTagNames(file, {}));
    // An empty tag list on an existing file reads as an empty list, while a missing file gives no
    // list.
    EXPECT_EQ(platform::readTagNames(file), std::vector<std::string> {});
}

} // namespace
