#pragma once

#include <memory>

namespace trawler {

class FinderWindows;

// The launch and the end of the Trawler application for code that drives the real window
// without `main` (tests, window-shots): the process's application delegate runs them, made here
// when `main` made none. Also the process-wide pieces that the delegate's launch and end use.
// Needs the QApplication; runs on its thread.
struct ApplicationStartup {
    struct Options {
        // The folders of the file manager's windows in place of the ones the file manager tells.
        std::shared_ptr<FinderWindows> finderWindows;
    };

    // The delegate's launch, once; later calls do nothing.
    static void applicationDidFinishLaunching(const Options& options);
    static void applicationDidFinishLaunching() { applicationDidFinishLaunching(Options {}); }
    // The delegate's end: the agent settled, every window closed, every search stopped.
    static void applicationWillTerminate();

    // Icon-theme fallbacks and the icon cache, which only the GUI thread can fill.
    static void prepareWindowSystem();
    // Closes every query window (which stops its search), stops the shared sources' own searches
    // and joins the search threads, so that the process ends with no search still running.
    static void closeWindowsAndStopSearches();
    static constexpr double workerThreadsDeadline = 5.0;
};

} // namespace trawler
