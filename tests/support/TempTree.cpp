#include "TempTree.h"

#include <filesystem>
#include <fstream>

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

} // namespace testsupport
