/*
 * Keeps one process-wide set of shared service pointers and lets a scope swap some of them out.
 * The first call fills in a clock, a main queue and the defaults; the other members stay null, and
 * code such as `clipboard()` then falls back to its own implementation. A scope copies the whole
 * set, overwrites the members it was given and puts the copy back at its end.
 */
#include "Platform/Services.h"

#include "Platform/foundation/UserDefaults.h"

namespace platform {

Services& services()
{
    // Never destroyed: a search thread still running when the process ends (the application
    // waits for them only so long) must not find the registry gone.
    static Services* const registry = [] {
        // C++ runs a static's initializer once even if several threads make the first call; the
        // others wait until the registry is filled.
        auto* made = new Services;
        made->clock = std::make_shared<SystemClock>();
        made->mainQueue = std::make_shared<QtMainQueue>();
        made->defaults = std::make_shared<UserDefaults>(QStringLiteral(TRAWLER_BUNDLE_ID));
        return made;
    }();
    return *registry;
}

ScopedServices::ScopedServices(Services replacement)
    : saved_(services())
{
    // `saved_` already holds the earlier pointers here, which keeps those objects alive for the
    // restore. A null member of `replacement` means "leave as is", so a scope cannot reset a
    // member to null.
    Services& current = services();
    if (replacement.clock)
        current.clock = std::move(replacement.clock);
    if (replacement.mainQueue)
        current.mainQueue = std::move(replacement.mainQueue);
    if (replacement.defaults)
        current.defaults = std::move(replacement.defaults);
    if (replacement.volumeLayout)
        current.volumeLayout = std::move(replacement.volumeLayout);
    if (replacement.fileSystemInfo)
        current.fileSystemInfo = std::move(replacement.fileSystemInfo);
    if (replacement.metadataBackend)
        current.metadataBackend = std::move(replacement.metadataBackend);
    if (replacement.desktopServices)
        current.desktopServices = std::move(replacement.desktopServices);
    if (replacement.fileIcons)
        current.fileIcons = std::move(replacement.fileIcons);
    if (replacement.fileManagerWindows)
        current.fileManagerWindows = std::move(replacement.fileManagerWindows);
    if (replacement.terminalLauncher)
        current.terminalLauncher = std::move(replacement.terminalLauncher);
    if (replacement.sharingServices)
        current.sharingServices = std::move(replacement.sharingServices);
    if (replacement.fileViewer)
        current.fileViewer = std::move(replacement.fileViewer);
    if (replacement.trash)
        current.trash = std::move(replacement.trash);
    if (replacement.clipboard)
        current.clipboard = std::move(replacement.clipboard);
    if (replacement.applicationNames)
        current.applicationNames = std::move(replacement.applicationNames);
}

// Restores the whole set, including members changed by other code meanwhile. Nested scopes must
// end in reverse order: if the outer one ended first, the inner one would bring the outer one's
// replacements back.
ScopedServices::~ScopedServices() { services() = saved_; }

} // namespace platform
