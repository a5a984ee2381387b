/*
 * Checks that a path recorded under a volume and a file id can be read back, through the C-style
 * fsgetpath_compat and from FileIdRegistry itself. The first test uses the shared registry and
 * clears it before and after, so no entries pass between tests. The others build their own with a
 * small capacity, so that old entries are pushed out while the test runs.
 */
#include "Platform/fs/FileIdRegistry.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

const FsId volume { { 254, 0 } };

TEST(FsGetPathTest, ResolvesRecordedIdsAndKeepsTheBufferConvention)
{
    FileIdRegistry::shared().clear();
    FileIdRegistry::shared().record(volume, 42, "/data/folder"); // 12 bytes + NUL
    char buffer[64];
    EXPECT_EQ(fsgetpath_compat(buffer, sizeof buffer, &volume, 42), 13);
    EXPECT_STREQ(buffer, "/data/folder");

    // Exactly 13 bytes is enough. The 12 bytes tried next hold the characters but not the NUL,
    // which is an error and not a shortened path.
    char exact[13];
    EXPECT_EQ(fsgetpath_compat(exact, sizeof exact, &volume, 42), 13);
    EXPECT_STREQ(exact, "/data/folder");

    char small[12];
    // Cleared so that ENOSPC can only come from the call below.
    errno = 0;
    EXPECT_EQ(fsgetpath_compat(small, sizeof small, &volume, 42), -1);
    EXPECT_EQ(errno, ENOSPC);

    // The same id on another volume is unknown: volume and id together form the key.
    const FsId other { { 8, 1 } };
    EXPECT_EQ(fsgetpath_compat(buffer, sizeof buffer, &other, 42), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fsgetpath_compat(buffer, sizeof buffer, nullptr, 42), -1);
    EXPECT_EQ(errno, EINVAL);
    FileIdRegistry::shared().clear();
}

TEST(FsGetPathTest, RegistryStaysBoundedAndKeepsRecentIds)
{
    // Twenty ids go through a registry made for 4. Id 1 must be gone, while 17 to 20, the last
    // four, must still answer.
    FileIdRegistry registry(4);
    for (std::uint64_t id = 1; id <= 20; ++id)
        registry.record(volume, id, "/p" + std::to_string(id));
    EXPECT_FALSE(registry.lookup(volume, 1));
    EXPECT_EQ(registry.lookup(volume, 20), "/p20");
    EXPECT_EQ(registry.lookup(volume, 17), "/p17"); // older generation still answers
    // Recording a known id again replaces its path.
    registry.record(volume, 20, "/moved");
    EXPECT_EQ(registry.lookup(volume, 20), "/moved");
}

TEST(FsGetPathTest, ConcurrentRecordsAndLookups)
{
    // Small enough that generations turn over while the threads run.
    FileIdRegistry registry(3000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The four threads make 20000
        // records against a capacity of 3000.
        threads.emplace_back([&registry, t] {
            const FsId own { { t, 0 } };
            for (std::uint64_t id = 0; id < 5000; ++id) {
                registry.record(own, id, "/t" + std::to_string(id));
                // Other threads may turn two generations over in between: absent is allowed,
                // another path is not.
                const auto found = registry.lookup(own, id);
                if (found) {
                    ASSERT_EQ(*found, "/t" + std::to_string(id));
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

} // namespace
