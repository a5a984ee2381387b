/*
 * Turns a kind of search location into the list of paths it covers, and finds which path of such a
 * list holds a given file. Kinds made of several volumes filter the shared volume list by its
 * flags, while a single folder is put into the volume layout's location form. A location built
 * from a kind alone computes its list in the constructor and keeps it, so containment tests run
 * against that list and not against the current mounts. A pop-up choice is translated to a kind
 * and goes through the same constructor.
 */
#include "Dragnet/core/SearchLocation.h"

#include "Dragnet/core/SearchLocationCache.h"
#include "Platform/foundation/Paths.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"

#include <QUrl>

namespace trawler {

namespace {
    using Kind = SearchLocationType::Kind;

    template <typename Keep>
    std::vector<std::string> urlsOf(const std::vector<URLWithInfo>& volumes, Keep keep)
    {
        std::vector<std::string> urls;
        for (const URLWithInfo& volume : volumes) {
            if (keep(volume))
                urls.push_back(volume.url);
        }
        return urls;
    }

    void append(std::vector<std::string>& to, std::vector<std::string> more)
    {
        to.insert(
            to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }

    // The local native volume that holds the home folder, when it is mounted below the boot
    // volume (a home partition is common): a walk of the boot volume stays on its own device
    // and would miss every file of the user.
    std::optional<std::string> homeVolumeBelowBoot(const std::string& boot)
    {
        const std::string home = platform::paths::homeDirectory().toStdString();
        const URLWithInfo* holder = nullptr;
        const std::vector<URLWithInfo> volumes = SearchLocationCache::shared().volumes();
        // The longest match wins because mounts nest: when "/data" and "/data/home" both hold the
        // home folder "/data/home/user", its files are on "/data/home". holder points into
        // volumes, so that copy has to outlive it.
        for (const URLWithInfo& volume : volumes) {
            if (platform::pathIsInside(home, volume.url)
                && (!holder || volume.url.size() > holder->url.size()))
                holder = &volume;
        }
        if (!holder || holder->url == boot || !platform::pathIsInside(holder->url, boot))
            return std::nullopt;
        // A home on a network share, a backup or a non-native file system is not added; the home
        // kind then covers the boot volume alone.
        if (!holder->isLocal || !holder->isMacFS || holder->isBackup)
            return std::nullopt;
        return holder->url;
    }
} // namespace

std::vector<std::string> SearchLocationType::locationURLs() const
{
    switch (kind) {
    case Kind::singleLocation:
        // path() may rewrite the path it tests into location form, so the folder is kept in that
        // form too and the two can match.
        return { platform::volumeLayout()->locationForm(url) };
    case Kind::everywhere: {
        std::vector<std::string> urls = localDisks().locationURLs();
        append(urls, networkDisks().locationURLs());
        append(urls, backups().locationURLs());
        return urls;
    }
    case Kind::macDisks:
        return urlsOf(SearchLocationCache::shared().volumes(),
            [](const URLWithInfo& v) { return v.isLocal && !v.isBackup && v.isMacFS; });
    case Kind::localDisks: {
        // One copy serves both passes, so a mount or unmount between them can't make the two
        // halves disagree.
        const auto volumes = SearchLocationCache::shared().volumes();
        std::vector<std::string> urls = urlsOf(
            volumes, [](const URLWithInfo& v) { return v.isLocal && !v.isBackup && v.isMacFS; });
        append(urls, urlsOf(volumes, [](const URLWithInfo& v) {
            return v.isLocal && !v.isBackup && !v.isMacFS;
        }));
        return urls;
    }
    case Kind::networkDisks:
        return urlsOf(SearchLocationCache::shared().volumes(),
            [](const URLWithInfo& v) { return !v.isLocal; });
    case Kind::backups:
        return urlsOf(SearchLocationCache::shared().volumes(),
            [](const URLWithInfo& v) { return v.isBackup; });
    case Kind::home: {
        std::optional<std::string> boot = platform::volumeLayout()->bootVolumePath();
        if (!boot)
            return {};
        std::vector<std::string> urls { std::move(*boot) };
        // boot has been moved from by now, so its path is read back from the list.
        if (std::optional<std::string> home = homeVolumeBelowBoot(urls.front()))
            urls.push_back(std::move(*home));
        return urls;
    }
    }
    return {};
}

// type is declared before locationURLs and so is set first; the list is computed from it because
// locationType has been moved from by then.
SearchLocation::SearchLocation(SearchLocationType locationType)
    : type(std::move(locationType))
    , locationURLs(type.locationURLs())
{
}

std::optional<SearchLocation> SearchLocation::locationFromPopupIndex(
    int index, const QVariant& representedObject)
{
    switch (index) {
    case 0:
        return SearchLocation(SearchLocationType::home());
    case 1:
        return SearchLocation(SearchLocationType::macDisks());
    case 2:
        return SearchLocation(SearchLocationType::localDisks());
    case 3:
        return SearchLocation(SearchLocationType::networkDisks());
    case 4:
        return SearchLocation(SearchLocationType::backups());
    default:
        break;
    }
    // Checked by type, since a variant holding a string would also convert to a URL. An index
    // outside 0 to 4, a negative one too, gets this far.
    if (representedObject.typeId() != QMetaType::QUrl)
        return std::nullopt;
    const QUrl url = representedObject.toUrl();
    if (!url.isLocalFile())
        return std::nullopt;
    std::string folder = url.toLocalFile().toStdString();
    // A folder URL keeps its trailing "/"; paths of locations do not.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return SearchLocation(SearchLocationType::singleLocation(std::move(folder)));
}

std::optional<std::string> SearchLocation::path(
    std::string_view path, const std::vector<std::string>& isChildOf)
{
    if (isChildOf.empty())
        return std::nullopt;
    const auto layout = platform::volumeLayout();
    // tested may come to view this string, so it is declared outside the branch to live as long.
    std::string rewritten;
    std::string_view tested = path;
    if (layout->rewritesPathsOntoBootVolume()) {
        rewritten = layout->locationForm(path);
        tested = rewritten;
    }
    // The loop runs on after a match: for "/data/home/a" in { "/data", "/data/home" } the answer
    // is "/data/home", and with the list the other way round it is "/data".
    const std::string* found = nullptr;
    for (const std::string& url : isChildOf) {
        // Inside means equal, or continuing with "/" after the location's path: a sibling whose
        // name merely starts the same ("/Volumes/Data2" beside "/Volumes/Data") is not inside.
        if (platform::pathIsInside(tested, url))
            found = &url;
    }
    if (!found)
        return std::nullopt;
    return *found;
}

} // namespace trawler
