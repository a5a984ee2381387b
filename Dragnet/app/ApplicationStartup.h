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
    // and the disk catalog's work, and waits for the search threads and the catalog's queue, so
    // that the process ends with nothing of its own still running: its static objects are
    // destroyed at exit, and work still running would use them. Waits at most the deadline.
    static void closeWindowsAndStopSearches();
    static constexpr double workerThreadsDeadline = 5.0;
    // True when the last `closeWindowsAndStopSearches()` left work running at its deadline (a
    // search or a listing blocked on a hung volume): the process must then end without
    // destroying its static objects.
    static bool workOutlivedTheStop();
};

} // namespace trawler
