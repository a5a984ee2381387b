#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trawler {

// The folders a search has already looked at, kept as a tree of names: one node per folder, so
// that the memory grows with the number of folders and not with the lengths of their paths, and
// a path is walked once from the root, so that finding the folders not yet seen along it costs
// the path's length, however deep it is.
class ExaminedFolders {
public:
    // `text` is a folder path followed by "/" ("/a/b/"). Calls `newFolder(before, end)` for each
    // folder along it not seen before, from the top down: the folder's path is text[0, end), its
    // name lies between `before` (the "/" in front of it, or 0) and the "/" at `end`. Each is
    // remembered as seen.
    void walk(
        std::string_view text, const std::function<void(size_t before, size_t end)>& newFolder);

    size_t size() const { return children_.size(); }

private:
    struct Key {
        std::uint32_t parent;
        std::string name;
    };
    struct KeyView {
        std::uint32_t parent;
        std::string_view name;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const KeyView& key) const noexcept
        {
            return std::hash<std::string_view>()(key.name) * 31 + key.parent;
        }
        size_t operator()(const Key& key) const noexcept
        {
            return (*this)(KeyView { key.parent, key.name });
        }
    };
    struct Equal {
        using is_transparent = void;
        static KeyView view(const Key& key) { return { key.parent, key.name }; }
        static KeyView view(const KeyView& key) { return key; }
        template <class A, class B> bool operator()(const A& a, const B& b) const noexcept
        {
            const KeyView x = view(a);
            const KeyView y = view(b);
            return x.parent == y.parent && x.name == y.name;
        }
    };

    // Node 0 is the root; every other node is a value of this map.
    std::unordered_map<Key, std::uint32_t, Hash, Equal> children_;
};

} // namespace trawler
