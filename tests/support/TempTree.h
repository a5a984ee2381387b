#pragma once

#include <QTemporaryDir>
#include <initializer_list>
#include <string>

namespace testsupport {

// A temporary folder tree made in one line: entries ending in "/" are folders, others are files
// (with optional content after "="), e.g. TempTree tree({"a/", "a/b.txt=hello", "c.jpg"}).
class TempTree {
public:
    TempTree(std::initializer_list<std::string> entries = {});
    std::string path() const { return dir_.path().toStdString(); }
    std::string path(const std::string& relative) const { return path() + "/" + relative; }
    void add(const std::string& entry);

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
