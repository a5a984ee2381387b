#include "Dragnet/core/PreferencesKeys.h"

#include "Dragnet/core/Logger.h"
#include "Platform/foundation/UserDefaults.h"

#include <QVariantMap>

namespace trawler {

void PreferencesKeys::startup()
{
    Logger::LogFunc();

    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return;

    // Registered values answer reads in this process only; they are never written.
    defaults->registerDefaults(QVariantMap {
        { MoveItemsStartingWithQueryToTop, true },
        { FirstIgnoreItemsLoad, false },
        { FirstRememberedItemsLoad, false },
        { UseFinderKindField, false },
        { DateModifiedIsVisible, true },
        { DateCreatedIsVisible, false },
        { QStringLiteral("sizeIsVisible"), true },
        { QStringLiteral("kindIsVisible"), true },
        { QStringLiteral("insideIsVisible"), true },
        { ShowAppsFoundAnywhere, true },
        { LastSearchlocationPopupSelectedItemName, QStringLiteral("on Linux disks") },
        { HighlightFoundWords, true },
    });

    // The agent is another process and reads the stored file, where a registered value would
    // never reach it: write these two once, and leave whatever the user chose since.
    const QString showInMenuBar = QStringLiteral("showInMenuBar");
    if (!defaults->hasStoredValue(showInMenuBar))
        defaults->setBool(true, showInMenuBar);
    if (!defaults->hasStoredValue(BringToFrontHotKey))
        defaults->setBool(false, BringToFrontHotKey);
}

} // namespace trawler
