#pragma once

#include <atomic>

namespace trawler {

// The application's logging switch: false at launch; start-up turns it on for prerelease builds
// and nothing turns it off again. Atomic because `Logger::LogFunc` reads it from every thread
// without a lock while the main thread may be setting it.
extern std::atomic<bool> appShouldLog;

} // namespace trawler
