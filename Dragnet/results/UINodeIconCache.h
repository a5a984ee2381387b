#pragma once

#include "Platform/dispatch/Semaphore.h"

#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trawler {

// The process-wide store of 16 x 16 row icons: applications by full path, everything else by
// file-name extension (letter case kept). Never emptied, never evicts. Rows take their icon from
// here when they are made, on any thread; only the GUI thread asks the desktop for new ones.
class UINodeIconCache {
public:
    // Reads the two folder images from the desktop's icon theme; on another thread than the GUI
    // thread (where theme icons cannot be drawn) they stay empty.
    UINodeIconCache();
    UINodeIconCache(const UINodeIconCache&) = delete;
    UINodeIconCache& operator=(const UINodeIconCache&) = delete;

    // Made on first use; make it on the GUI thread at start-up, so it has its folder icons.
    static UINodeIconCache& shared();
    // Puts another cache in place of the shared one (tests); null restores the first one.
    static void replaceShared(std::shared_ptr<UINodeIconCache> cache);

    // The theme's folder icon at its own size (the cards), and fitted to 16 x 16 (the rows).
    const QImage folderIconFullSize;
    const QImage folderIconSmall;

    // The stored icon; null for an empty key or one without icon.
    QImage fetchIconFromCacheForPath(std::string_view path);
    QImage fetchIconFromCacheForExtension(std::string_view extension);
    // Stores the icon under the key, replacing an earlier one; an empty key stores nothing.
    void saveIconToCacheForPath(const QImage& icon, std::string_view path);
    void saveIconToCacheForExtension(const QImage& icon, std::string_view extension);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const
        {
            return std::hash<std::string_view>()(key);
        }
    };
    using Dictionary = std::unordered_map<std::string, QImage, Hash, std::equal_to<>>;
    QImage fetch(const Dictionary& dictionary, std::string_view key);
    void save(Dictionary& dictionary, const QImage& icon, std::string_view key);

    // Held for one dictionary access only, never while an icon is made.
    platform::Semaphore lock { 1 };
    Dictionary pathIconCache;
    Dictionary extensionIconCache;
};

} // namespace trawler
