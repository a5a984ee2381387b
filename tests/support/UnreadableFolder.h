#pragma once

#include <string>

namespace testsupport {

// Makes a folder that this process cannot list, for as long as the object lives: its permissions
// go to 000, and while the process runs as root, the calling thread also gives up the
// capabilities that let root read anything (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH). Threads it
// starts meanwhile inherit that. `usable()` is false where neither works; tests then skip.
class UnreadableFolder {
public:
    explicit UnreadableFolder(std::string path);
    ~UnreadableFolder();
    UnreadableFolder(const UnreadableFolder&) = delete;
    UnreadableFolder& operator=(const UnreadableFolder&) = delete;

    bool usable() const { return usable_; }

private:
    std::string path_;
    bool loweredCapabilities_ = false;
    bool usable_ = false;
};

} // namespace testsupport
