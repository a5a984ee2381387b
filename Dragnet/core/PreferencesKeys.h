#pragma once

#include <QLatin1String>

namespace trawler {

// Names of the settings keys that several parts of the application share, and of the local
// notification that says the preferences changed. The texts are fixed (the agent and stored
// settings depend on them); they are not derived from the member names.
struct PreferencesKeys {
    PreferencesKeys() = delete;

    static constexpr QLatin1String PreferencesDidChangeNotification { "preferencesDidChange" };
    static constexpr QLatin1String MoveItemsStartingWithQueryToTop {
        "moveItemsStartingWithQueryToTop"
    };
    static constexpr QLatin1String IgnoreExtensions { "ignoreExtensions" };
    static constexpr QLatin1String FirstIgnoreItemsLoad { "firstIgnoreItemsLoad" };
    static constexpr QLatin1String FirstRememberedItemsLoad { "firstRememberedItemsLoad" };
    static constexpr QLatin1String UseFinderKindField { "useFinderKindField" };
    static constexpr QLatin1String DateModifiedIsVisible { "dateModifiedIsVisible" };
    static constexpr QLatin1String DateCreatedIsVisible { "dateCreatedIsVisible" };
    static constexpr QLatin1String ShowAppsFoundAnywhere { "showAppsFoundAnywhere" };
    static constexpr QLatin1String LastSearchlocationPopupSelectedItemName {
        "lastSearchlocationPopupSelectedItemName"
    };
    static constexpr QLatin1String PreviousSearchlocationPopupSelectedItemName {
        "previousSearchlocationPopupSelectedItemName"
    };
    static constexpr QLatin1String SearchInsideSystemAndAppsPrefsKey {
        "searchInsideSystemAndApps"
    };
    static constexpr QLatin1String ContentsOfSearchLocationPopupPrefsKey {
        "contentsOfSearchLocationPopup"
    };
    static constexpr QLatin1String LastSearchLocationPopupSelectedItemWasFinderSelection {
        "lastSearchlocationPopupSelectedItemNameWasFinderSelection"
    };
    static constexpr QLatin1String BringToFrontHotKey { "bringToFrontHotKey" };
    static constexpr QLatin1String HighlightFoundWords { "highlightFoundWords" };

    // Registers the defaults of this run with the standard settings, and writes the two settings
    // the menu-bar agent reads when they have never been set. Called once, on the main thread,
    // while the application finishes launching.
    static void startup();
};

} // namespace trawler
