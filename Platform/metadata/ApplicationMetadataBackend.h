#pragma once

#include "Platform/dispatch/MainQueue.h"
#include "Platform/metadata/MetadataBackend.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Answers the predicates that ask for installed applications (an application content type, or
// an app-store category such as games) from the desktop entries of the XDG applications
// folders: files "*.desktop" with Type=Application that are neither Hidden nor NoDisplay. An
// entry whose Categories hold "Game" has the category type "public.app-category.games". The
// entries are read again now and then; a changed set of matches is reported as an update.
class ApplicationMetadataBackend final
    : public MetadataBackend,
      public std::enable_shared_from_this<ApplicationMetadataBackend> {
public:
    struct Options {
        // Empty: $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, then the Flatpak exports, each
        // with "/applications" appended.
        std::vector<std::string> folders;
        double rescanInterval = 30.0;
    };

    static std::shared_ptr<ApplicationMetadataBackend> make(Options options);
    explicit ApplicationMetadataBackend(Options options);

    // Whether the predicate is one that only applications can answer.
    static bool isApplicationPredicate(const Predicate& predicate);

    bool canAnswer(const Predicate& predicate) const override
    {
        return isApplicationPredicate(predicate);
    }
    std::unique_ptr<MetadataSearch> start(const Predicate& predicate,
        const std::vector<std::string>& scopes, ReportHandler report) override;

    // The items of every application entry, in folder precedence (an entry of an earlier
    // folder hides one with the same id in a later folder).
    std::vector<MetadataItem> applicationItems() const;
    static std::vector<std::string> defaultFolders();

    // Blocks until no scan is running (scans the main queue has yet to start do not count).
    void waitUntilIdle();

private:
    class Search;
    Options options_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

} // namespace platform
