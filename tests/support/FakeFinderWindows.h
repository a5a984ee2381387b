/*
 * Holds a folder list and a front folder that the test replaces whole and readers receive as
 * copies, under one mutex, so both sides may run on different threads.
 */
#pragma once

#include "Dragnet/core/FinderWindows.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// File-manager windows that the test opens and closes.
class FakeFinderWindows final : public trawler::FinderWindows {
public:
    void setOpenWindows(std::vector<std::string> folders)
    {
        std::lock_guard lock(mutex_);
        folders_ = std::move(folders);
    }
    // The folder is not checked against the open windows; nullopt, also the initial state, means
    // no front window.
    void setFrontmostWindow(std::optional<std::string> folder)
    {
        std::lock_guard lock(mutex_);
        front_ = std::move(folder);
    }
    std::vector<std::string> allOpenWindowURLs() const override
    {
        std::lock_guard lock(mutex_);
        return folders_;
    }
    std::optional<std::string> frontmostWindowURL() const override
    {
        std::lock_guard lock(mutex_);
        return front_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> folders_;
    std::optional<std::string> front_;
};

} // namespace testsupport
