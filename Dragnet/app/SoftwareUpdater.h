#pragma once

#include <QLatin1String>

namespace trawler {

// The automatic-update setting of the application. Linux packages bring the updates, so nothing
// is ever downloaded here; the setting is kept (in the user's settings) and shown in the Help
// menu so that the user's choice survives and a packaged updater can read it.
class SoftwareUpdater {
public:
    static constexpr QLatin1String automaticallyChecksForUpdatesKey {
        "automaticallyChecksForUpdates"
    };

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
};

} // namespace trawler
