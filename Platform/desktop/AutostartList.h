#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

struct DesktopEntry;

// The programs that start with the user's session: the XDG autostart entries. An entry in the
// user's folder ($XDG_CONFIG_HOME/autostart) stands in for the system's entries
// ($XDG_CONFIG_DIRS/autostart) of the same file name, and one with Hidden=true removes them.
// System folders are never written: their entries are only masked from the user's folder.
class AutostartList {
public:
    struct Item {
        QString filePath;
        QString fileName;
        bool inUserFolder = false;
        // The program the entry starts, found on disk; none when it cannot be resolved (no
        // Exec line, broken quoting, or a program that is not there).
        std::optional<QString> programPath;
    };

    static QString userFolder();
    static QStringList systemFolders();

    // The entries in effect, each file name once.
    static std::vector<Item> snapshot();
    // Writes the user entry `fileName` that starts `program` (with no arguments); false when it
    // cannot be written.
    static bool insert(const QString& fileName, const QString& displayName, const QString& program);
    // Takes the entry out of effect: a user entry is deleted, and a system entry of that file
    // name (which the deletion would bring back) is masked. False when a file could not be
    // changed.
    static bool remove(const Item& item);

    // The program an entry starts, looked up as a session would start it.
    static std::optional<QString> resolveProgram(const DesktopEntry& entry);
};

} // namespace platform
