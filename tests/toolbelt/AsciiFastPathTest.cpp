// The string helpers run for every found path: on ASCII text they must not allocate. This test
// counts the allocations of its own thread while they run.
#include "Toolbelt/StringExtensions.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

template <class Work> int allocationsOf(Work work)
{
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

} // namespace

TEST(AsciiFastPath, PathHelpersDoNotAllocate)
{
    const std::string path = "/Volumes/Backup/Photos/2023/holiday.jpeg";
    const QString word = QStringLiteral("Documents/report.txt");
    std::size_t sink = 0;
    EXPECT_EQ(allocationsOf([&] {
        sink += toolbelt::characterCount(path);
        sink += toolbelt::dropPrefix(path, "/Volumes/").size();
        sink += toolbelt::dropSuffix(path, ".jpeg").size();
        sink += toolbelt::dropPrefix(path, "/Users/").size();
        sink += toolbelt::substring(path, 9).size();
        sink += toolbelt::hasSuffix(path, ".JPEG");
        sink += toolbelt::characterCount(word);
        sink += size_t(toolbelt::dropPrefix(word, u"Documents/").size());
        sink += toolbelt::hasSuffix(word, u".txt");
    }),
        0);
    EXPECT_GT(sink, 0u);
    // The counter itself works: a copy of the path allocates.
    EXPECT_GT(allocationsOf([&] { sink += std::string(path).size(); }), 0);
}

TEST(AsciiFastPath, AsciiPrefixOnNonAsciiPathDoesNotAllocate)
{
    const std::string path = "/Volumes/Donn\u00e9es/caf\u00e9.txt";
    std::string_view rest;
    EXPECT_EQ(allocationsOf([&] { rest = toolbelt::dropPrefix(path, "/Volumes/"); }), 0);
    EXPECT_EQ(rest, "Donn\u00e9es/caf\u00e9.txt");
}
