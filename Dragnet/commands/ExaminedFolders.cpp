#include "Dragnet/commands/ExaminedFolders.h"

namespace trawler {

void ExaminedFolders::walk(
    std::string_view text, const std::function<void(size_t before, size_t end)>& newFolder)
{
    std::uint32_t node = 0;
    bool known = true;
    // Each "/" after the first character ends a folder; its name starts after the "/" before it
    // (or at the start of a relative path).
    size_t before = 0;
    for (size_t end = text.find('/', 1); end != std::string_view::npos;
         before = end, end = text.find('/', end + 1)) {
        const size_t nameStart = text[before] == '/' ? before + 1 : before;
        const std::string_view name = text.substr(nameStart, end - nameStart);
        if (known) {
            const auto found = children_.find(KeyView { node, name });
            if (found != children_.end()) {
                node = found->second;
                continue;
            }
            known = false; // nothing below an unseen folder has been seen either
        }
        const auto made = static_cast<std::uint32_t>(children_.size() + 1);
        children_.emplace(Key { node, std::string(name) }, made);
        node = made;
        newFolder(before, end);
    }
}

} // namespace trawler
