/*
 * Runs the application's startup steps in a fixed order, with one process-wide flag making later
 * calls return at once; the shared applications source is started before autocompletion is given
 * it.
 */
#include "Dragnet/commands/SearchStartup.h"

#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/commands/ShowAppsCommandDataSource.h"
#include "Dragnet/core/IgnoreItems.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "Platform/dispatch/BackgroundPriority.h"

namespace trawler {

namespace {
    bool& started()
    {
        static bool value = false;
        return value;
    }
} // namespace

bool SearchStartup::hasStarted() { return started(); }

void SearchStartup::startup(const Options& options)
{
    if (started())
        return;
    // Set before the steps run, so `hasStarted()` means begun, not completed.
    started() = true;
    platform::keepAllocatorThresholdsFixed();
    Logger::LogFunc();
    PreferencesKeys::startup();
    RememberedFolders::startup();
    IgnoreItems::startup();
    registerSearchCommands();
    DiskCatalogDataEngine::shared()->startup();
    const auto& applications = ShowAppsCommandDataSource::shared();
    applications->startup();
    SearchAutoComplete::shared().setApplicationNamesSource(applications);
    // Without this option startup returns without waiting for the preload, so callers can't count
    // on the applications being loaded yet.
    if (options.waitForApplications)
        applications->waitForPreload();
    Logger::LogFunc();
}

} // namespace trawler
