#pragma once

namespace trawler {

// What every process that searches runs once at launch, before its first query, in this order:
// the preference defaults, the remembered folders and the ignore list (seeded on the first
// launch), the search commands, the disk catalog's start-up, the show-applications source's
// preload, and completion's application names. Settings are written only through the standard
// user defaults: a process that must not change them installs read-only ones first.
struct SearchStartup {
    struct Options {
        // Block until the installed applications are read, so that a query made at once sees
        // them (a one-shot search); the application lets the preload run on its own.
        bool waitForApplications = false;
    };

    // Main thread, once per process; later calls do nothing.
    static void startup(const Options& options);
    static void startup() { startup(Options {}); }
    static bool hasStarted();
};

} // namespace trawler
