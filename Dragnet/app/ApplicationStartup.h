#pragma once

#include <memory>

namespace trawler {

class FinderWindows;

// The start-up and the end of the Trawler application, for `main` and for tests that run the
// whole window. Needs the QApplication; runs on its thread.
struct ApplicationStartup {
    struct Options {
        // The folders of the file manager's windows; none: no file-manager windows are known.
        std::shared_ptr<FinderWindows> finderWindows;
    };

    // Icon-theme fallbacks, the application's activation notifications, then what every
    // searching process runs at launch (SearchStartup). Once; later calls do nothing.
    static void applicationDidFinishLaunching(const Options& options);
    static void applicationDidFinishLaunching() { applicationDidFinishLaunching(Options {}); }

    // Closes every query window (which stops its search), stops the shared sources' own searches
    // and joins the search threads, so that the process ends with no search still running.
    static void applicationWillTerminate();
    static constexpr double workerThreadsDeadline = 5.0;
};

} // namespace trawler
