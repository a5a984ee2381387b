#pragma once

#include <QFont>
#include <QIcon>
#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QObject;

namespace trawler {

// What a search location stands for. File URLs are carried as paths (see VolumeURLs.h).
struct SearchLocationType {
    enum class Kind {
        singleLocation, // one folder (or volume root): `url`
        everywhere, // the local disks, then the network disks, then the backup volumes
        macDisks, // local native volumes that are not backups ("Linux disks")
        localDisks, // local volumes that are not backups, native ones first
        networkDisks, // volumes that are not local
        backups, // backup volumes
        home, // the startup volume
    };

    Kind kind = Kind::home;
    // The folder of `singleLocation`; empty for the other kinds.
    std::string url;

    static SearchLocationType singleLocation(std::string url)
    {
        return { Kind::singleLocation, std::move(url) };
    }
    static SearchLocationType everywhere() { return { Kind::everywhere, {} }; }
    static SearchLocationType macDisks() { return { Kind::macDisks, {} }; }
    static SearchLocationType localDisks() { return { Kind::localDisks, {} }; }
    static SearchLocationType networkDisks() { return { Kind::networkDisks, {} }; }
    static SearchLocationType backups() { return { Kind::backups, {} }; }
    static SearchLocationType home() { return { Kind::home, {} }; }

    // The URLs of the location, computed anew from the mounted volumes at every call, in their
    // display order.
    std::vector<std::string> locationURLs() const;

    bool operator==(const SearchLocationType&) const = default;
};

// An attributed menu title: `before`, the icon (drawn in `iconBounds`, relative to the base line
// of the text), then `after`, both texts in `font`.
struct MenuItemAttributedTitle {
    QString before;
    QIcon icon;
    QRect iconBounds;
    QString after;
    QFont font;

    QString plainText() const { return before + after; }
};

// Where a search looks: the kind of location and the URLs it stood for when it was made (a
// volume mounted later is not in them).
struct SearchLocation {
    SearchLocationType type;
    std::vector<std::string> locationURLs;

    SearchLocation() = default;
    // `locationURLs` computed now from `type`.
    explicit SearchLocation(SearchLocationType type);
    SearchLocation(SearchLocationType type, std::vector<std::string> locationURLs)
        : type(std::move(type))
        , locationURLs(std::move(locationURLs))
    {
    }

    // The location of a chosen pop-up item: 0 home, 1 macDisks, 2 localDisks, 3 networkDisks,
    // 4 backups; any other index a single folder when the item's represented object is a local
    // file URL (a QUrl), else nothing.
    static std::optional<SearchLocation> locationFromPopupIndex(
        int index, const QVariant& representedObject = {});

    // The last URL of `isChildOf` inside which `path` lies: `path` equals it or continues with
    // "/" after it, compared in the location form of the volume layout. Nothing when none does.
    static std::optional<std::string> path(
        std::string_view path, const std::vector<std::string>& isChildOf);
    // Whether `path` lies inside this location.
    bool contains(std::string_view fullPath) const
    {
        return SearchLocation::path(fullPath, locationURLs).has_value();
    }

    // The icon the desktop shows for a volume's root folder (the system disk's for "/"), at its
    // own sizes; null when the theme has none. GUI thread only.
    static QIcon volumeIcon(const std::string& url);
    // The size of the icons in location menu titles.
    static constexpr QSize menuIconSize { 12, 12 };
    // `before`, the icon 2 points below the base line in `menuIconSize`, and `after`, in the
    // menu font of 12 points.
    static MenuItemAttributedTitle menuItemAttrStringWithIcon(
        const QString& before, const QString& after, const QIcon& icon);

    // The pop-up the location items go into: `appendItem` adds an item to its menu (empty when
    // the pop-up has no menu: the items are dropped); new items are children of `owner`.
    struct Popup {
        QObject* owner = nullptr;
        std::function<void(QAction*)> appendItem;
    };
    // The attributed title of an item, kept as a property of the action under this name.
    static constexpr const char* attributedTitleProperty = "attributedTitle";
    // Appends one item per URL of the everywhere location whose volume name can be read: the
    // title "on " and the name, the URL (a QUrl) as data, and the attributed title with the
    // volume's icon. Triggering the item calls `action` with it; `target` (when given) bounds
    // that connection's life. Runs on the main thread of a GUI application; elsewhere it adds
    // nothing.
    static void buildSearchLocationPopup(
        const Popup& popup, QObject* target, std::function<void(QAction*)> action);

    bool operator==(const SearchLocation&) const = default;
};

} // namespace trawler

Q_DECLARE_METATYPE(trawler::MenuItemAttributedTitle)
