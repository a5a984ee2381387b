/*
 * Keeps one boolean in the standard user defaults, read and written under the same key; without a
 * defaults store it reads as off and writes are dropped.
 */
#include "Dragnet/app/SoftwareUpdater.h"

#include "Platform/foundation/UserDefaults.h"

namespace trawler {

bool SoftwareUpdater::automaticallyChecksForUpdates() const
{
    const auto defaults = platform::UserDefaults::standard();
    return defaults && defaults->boolForKey(automaticallyChecksForUpdatesKey);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (const auto defaults = platform::UserDefaults::standard())
        defaults->setBool(on, automaticallyChecksForUpdatesKey);
}

} // namespace trawler
