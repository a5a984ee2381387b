#include "TempTree.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

TempTree::TempTree(std::initializer_list<std::string> entries)
{
    for (const auto& entry : entries)
        add(entry);
}

// Works on the bytes of the entry, so a test can name files that are not UTF-8.
void TempTree::add(const std::string& entry)
{
    std::error_code ignored;
    if (entry.ends_with('/')) {
        std::filesystem::create_directories(path(entry), ignored);
        return;
    }
    const auto eq = entry.find('=');
    const std::filesystem::path full = path(entry.substr(0, eq));
    std::filesystem::create_directories(full.parent_path(), ignored);
    std::ofstream file(full, std::ios::binary | std::ios::trunc);
    if (file && eq != std::string::npos)
        file << entry.substr(eq + 1);
}

TempTree::~TempTree()
{
    // rm walks relative to each folder, so it removes paths longer than PATH_MAX.
    for (const std::string& chain : chains_)
        std::system(("rm -rf '" + chain + "'").c_str());
}

std::string TempTree::addFolderChain(const std::string& name, std::size_t depth)
{
    // Each folder is made relative to the one before: the full path may pass PATH_MAX.
    std::string deepest = path();
    int fd = ::open(deepest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t level = 0; fd >= 0 && level < depth; ++level) {
        const int child = ::mkdirat(fd, name.c_str(), 0755) == 0
            ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(fd);
        fd = child;
        deepest += '/' + name;
    }
    if (depth > 0)
        chains_.push_back(path(name));
    if (fd < 0)
        return {};
    ::close(fd);
    return deepest;
}

} // namespace testsupport
