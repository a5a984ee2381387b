#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

// The paths a search has met, kept as a tree of names: one node per path and per folder along
// it, so that memory grows with the number of items and not with the lengths of their paths.
// Each node says whether its path was recorded (handed on as a result, or dropped for good) and
// whether expansion has examined it as a folder.
//
// A lookup starts from the deepest folder it shares with the previous one, found by comparing
// bytes, so that the items of a walk, which come folder by folder, cost a hash lookup for each
// new name and a byte comparison for the rest, however long their paths are.
//
// Paths are told apart byte for byte: "/a", "/a/", "a" and "//a" are four paths.
class SeenPaths {
public:
    using Node = std::uint32_t;

    // The node of `path`, made if new.
    Node node(std::string_view path);

    // Marks the path as recorded; whether it was not recorded before.
    bool record(Node node);
    bool record(std::string_view path) { return record(node(path)); }
    bool isRecorded(Node node) const { return (flags_[node] & recorded) != 0; }

    // `text` is a folder path followed by "/" ("/a/b/"). Calls `newFolder(node, before, end)`
    // for each folder along it that was never examined, from the top down, and marks it
    // examined: the folder's path is text[0, end), its name lies between `before` (the "/" in
    // front of it, or 0) and the "/" at `end`. Examined folders always include their parents,
    // so the folders looked at are only the new ones at the bottom of the path.
    void examineFolders(std::string_view text,
        const std::function<void(Node node, size_t before, size_t end)>& newFolder);

    // The number of paths met, folders included.
    size_t size() const { return nodeNames_.size(); }

private:
    enum Flag : std::uint8_t { recorded = 1, examined = 2 };
    // The roots of absolute and of relative paths; the nodes of names are numbered after them.
    static constexpr Node absoluteRoot = 0;
    static constexpr Node relativeRoot = 1;

    // One step of the previous lookup: a name and the offset just past it.
    struct Step {
        size_t end;
        Node node;
    };
    // Leaves in `steps_` the nodes of every name of `path`, top down.
    void walk(std::string_view path);
    Node child(Node parent, std::string_view name);

    // The names live one after another in `names_`; the table finds a node by its parent and
    // name with open addressing, so a path met costs no allocation of its own, and the memory
    // per path is its name and a few words.
    struct NodeName {
        std::uint64_t start;
        std::uint32_t length;
        Node parent;
    };
    static std::uint64_t hashOf(Node parent, std::string_view name);
    void grow();

    std::string names_;
    // Indexed by node minus the two roots.
    std::vector<NodeName> nodeNames_;
    // Each slot holds the high half of the hash and the node plus one; 0 is empty.
    std::vector<std::uint64_t> slots_;
    // Indexed by node, roots included.
    std::vector<std::uint8_t> flags_ { 0, 0 };
    // The previous lookup: its path and its steps.
    std::string lastPath_;
    std::vector<Step> steps_;
};

} // namespace trawler
