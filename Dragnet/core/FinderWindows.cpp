/*
 * Keeps one process-wide implementation behind a mutex and hands out shared ownership of it, so a
 * caller's copy stays valid after another is installed.
 */
#include "Dragnet/core/FinderWindows.h"

#include <mutex>

namespace trawler {

namespace {
    class NoFinderWindows final : public FinderWindows {
    public:
        std::vector<std::string> allOpenWindowURLs() const override { return {}; }
    };

    struct Installed {
        std::mutex mutex;
        std::shared_ptr<FinderWindows> windows;
    };

    Installed& installed()
    {
        // Never deleted, so the mutex still exists for a thread that asks during process exit.
        static Installed* const slot = new Installed();
        return *slot;
    }
} // namespace

std::shared_ptr<FinderWindows> FinderWindows::shared()
{
    Installed& slot = installed();
    std::lock_guard lock(slot.mutex);
    // True on first use and again after a null was installed; the fallback is stored, so later
    // calls return the same object.
    if (!slot.windows)
        slot.windows = std::make_shared<NoFinderWindows>();
    return slot.windows;
}

void FinderWindows::setShared(std::shared_ptr<FinderWindows> windows)
{
    Installed& slot = installed();
    std::lock_guard lock(slot.mutex);
    slot.windows = std::move(windows);
}

} // namespace trawler
