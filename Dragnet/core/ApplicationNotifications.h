#pragma once

#include <QLatin1String>

namespace trawler {

// Names of the application's life-cycle notifications, posted on the default notification
// centre by the application shell (from the GUI application's state changes) and observed by
// the shared caches and the disk catalog. One place for the texts, so poster and observers
// cannot drift apart.
struct ApplicationNotifications {
    static constexpr QLatin1String ApplicationDidBecomeActiveNotification {
        "NSApplicationDidBecomeActiveNotification"
    };
    static constexpr QLatin1String ApplicationDidResignActiveNotification {
        "NSApplicationDidResignActiveNotification"
    };
};

} // namespace trawler
