#pragma once

#include <QLatin1String>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trawler {

// The folders shown in the file manager's open windows. The application shell installs the
// implementation that asks the file manager; until then (and where no file manager answers)
// there are no windows. Whoever installs an implementation posts
// `FinderOpenWindowsChangedNotification` on the default notification centre, on the main queue,
// whenever the folders have changed, and `FrontFinderWindowChangedNotification` the same way
// whenever the front window's folder has changed.
class FinderWindows {
public:
    static constexpr QLatin1String FinderOpenWindowsChangedNotification {
        "FinderOpenWindowsChangedNotification"
    };
    static constexpr QLatin1String FrontFinderWindowChangedNotification {
        "FrontMostFinderWindowChangedNotification"
    };

    virtual ~FinderWindows() = default;

    // The folder paths of all open windows, sorted by path; read on the main thread.
    virtual std::vector<std::string> allOpenWindowURLs() const = 0;
    // The folder of the front window as last read, or nothing (also where the file manager does
    // not tell); read on the main thread.
    virtual std::optional<std::string> frontmostWindowURL() const { return std::nullopt; }

    // The installed implementation; one without windows when none is installed. Any thread.
    static std::shared_ptr<FinderWindows> shared();
    // Installs `windows` (null: back to none).
    static void setShared(std::shared_ptr<FinderWindows> windows);
};

} // namespace trawler
