#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace treegen {

// What tree to make. The same options give the same tree, byte for byte, on every machine.
struct TreeOptions {
    std::uint64_t entries = 10000; // files and folders below the root, the root not counted
    std::uint64_t seed = 1;
    unsigned maxDepth = 12; // folders nest at most this deep below the root
    unsigned minFiles = 5; // files per folder (fewer only where the entry budget runs out)
    unsigned maxFiles = 40;
    double nonEmptyFraction = 0.1; // share of files that get 1 to 4096 bytes of content
};

// One entry of a planned tree; paths are relative to the root, "/"-separated.
struct PlannedEntry {
    std::string relativePath;
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t modTime = 0; // seconds since 1970 (files only; folders keep the time of writing)
    unsigned depth = 1; // 1 for the root's own entries
};

// A seeded folder tree: word-like names (a few non-ASCII) with 16 extensions, folders of 5 to 40
// files, some non-empty files and spread modification times. The plan lives in memory and can be
// enumerated without touching the disk, so tests and benchmarks know what a walk must find.
class TreePlan {
public:
    static TreePlan make(const TreeOptions& options);

    // Every entry, a folder before anything inside it. Regenerates the file names on each call.
    void forEachEntry(const std::function<void(const PlannedEntry&)>& visit) const;

    // Creates the tree below `root` (made when missing; it should be empty). Returns false with a
    // description when a file or folder cannot be made. `threads` 0 means one per core.
    bool write(const std::string& root, std::string* error = nullptr, unsigned threads = 0) const;

    std::uint64_t entryCount() const { return entries_; }
    std::uint64_t folderCount() const { return folders_.size() - 1; }
    unsigned deepestLevel() const { return deepest_; }
    const TreeOptions& options() const { return options_; }

    // The words names are made of, lower-cased (useful for picking a search word).
    static const std::vector<std::string>& vocabulary();
    // The 16 file-name extensions, without their dot.
    static const std::vector<std::string>& extensions();

private:
    struct Folder {
        std::uint32_t parent = 0;
        unsigned depth = 0;
        unsigned fileCount = 0;
        std::string relativePath; // empty for the root
        std::vector<std::uint32_t> children;
    };

    void forEachFile(std::uint32_t folder,
        const std::function<void(const PlannedEntry&, std::uint64_t contentSeed)>& visit) const;

    TreeOptions options_;
    std::vector<Folder> folders_; // [0] is the root
    std::uint64_t entries_ = 0;
    unsigned deepest_ = 0;
};

} // namespace treegen
