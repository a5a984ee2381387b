#pragma once

#include <QString>
#include <optional>

namespace trawler {

// Keeps a program among the user's login items, which on this desktop are the XDG autostart
// entries. An item matches a name when the path of the program it starts contains the name,
// whatever the letter case: so the item of another copy of the application counts too. Items
// whose program cannot be found never match, and are neither counted nor removed.
struct LoginItemHelper {
    LoginItemHelper() = delete;

    static bool loginItemExists(const QString& name);
    // Adds an item that starts `path`, unless an item for `name` is there already or there is no
    // path.
    static void addLoginItem(const QString& name, const std::optional<QString>& path);
    // Removes every item that matches `name`.
    static void removeLoginItem(const QString& name);

    // The file name of the entry written for `name`, e.g. "com.bluepine.TrawlerHelper.desktop".
    static QString entryFileName(const QString& name);
};

} // namespace trawler
