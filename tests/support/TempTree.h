#pragma once

#include <QTemporaryDir>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

// A temporary folder tree made in one line: entries ending in "/" are folders, others are files
// (with optional content after "="), e.g. TempTree tree({"a/", "a/b.txt=hello", "c.jpg"}).
class TempTree {
public:
    TempTree(std::initializer_list<std::string> entries = {});
    // Also removes the folder chains, which the temporary folder's own removal cannot.
    ~TempTree();
    std::string path() const { return dir_.path().toStdString(); }
    std::string path(const std::string& relative) const { return path() + "/" + relative; }
    void add(const std::string& entry);
    // Makes `depth` folders named `name`, each inside the one before, at the top of the tree,
    // also past the kernel's path limit (PATH_MAX); gives the deepest one's path, or "" when a
    // folder could not be made.
    std::string addFolderChain(const std::string& name, std::size_t depth);

private:
    QTemporaryDir dir_;
    std::vector<std::string> chains_;
};

} // namespace testsupport
