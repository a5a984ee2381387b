/*
 * Lists, adds and removes the programs that start with the session by reading and writing desktop
 * entry files. The user's folder is searched before the system ones, and the first file of a given
 * name decides for that name. Removal relies on the same rule: a small hidden entry in the user's
 * folder blocks the system entry of that name.
 */
#include "Platform/desktop/AutostartList.h"

#include "Platform/desktop/DesktopEntry.h"
#include "Platform/foundation/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace platform {

namespace {
    QStringList entryFileNames(const QString& folder)
    {
        // Regular files only: a FIFO left in the folder must not block the reader.
        return QDir(folder).entryList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name);
    }

    bool writeEntry(const QString& folder, const QString& fileName, const QByteArray& contents)
    {
        if (!QDir().mkpath(folder))
            return false;
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves
        // an earlier entry of that name intact.
        QSaveFile file(folder + QLatin1Char('/') + fileName);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The result needs no check here: after a failed write, `commit()` returns false.
        file.write(contents);
        return file.commit();
    }

    bool maskEntry(const QString& fileName)
    {
        // `snapshot()` drops an entry with Hidden=true but still counts its file name as taken.
        // The name is the file name without its last suffix: "org.foo.desktop" gives "org.foo".
        const QByteArray mask = "[Desktop Entry]\nType=Application\nName="
            + escapeDesktopEntryValue(QFileInfo(fileName).completeBaseName()).toUtf8()
            + "\nHidden=true\n";
        return writeEntry(AutostartList::userFolder(), fileName, mask);
    }
} // namespace

QString AutostartList::userFolder() { return paths::configHome() + QStringLiteral("/autostart"); }

QStringList AutostartList::systemFolders()
{
    QStringList folders;
    for (const QString& folder : paths::configDirectories())
        folders.append(folder + QStringLiteral("/autostart"));
    return folders;
}

std::optional<QString> AutostartList::resolveProgram(const DesktopEntry& entry)
{
    const auto arguments = entry.launchArguments();
    if (!arguments)
        return std::nullopt;
    // `launchArguments()` gives either nothing or a list whose first element is not empty, so
    // `first()` needs no check.
    const QString& program = arguments->first();
    if (program.startsWith(QLatin1Char('/'))) {
        if (!QFileInfo(program).isFile())
            return std::nullopt;
        return QDir::cleanPath(program);
    }
    if (program.contains(QLatin1Char('/')))
        return std::nullopt; // relative to nothing a session defines
    // A bare name is looked up in the PATH of this process.
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

std::vector<AutostartList::Item> AutostartList::snapshot()
{
    std::vector<Item> items;
    QSet<QString> seen;
    // The order matters: index 0 is the user's folder, which sets `inUserFolder` and gives its
    // files precedence over the system's.
    QStringList folders { userFolder() };
    folders += systemFolders();
    for (qsizetype index = 0; index < folders.size(); ++index) {
        for (const QString& fileName : entryFileNames(folders[index])) {
            if (seen.contains(fileName))
                continue;
            // Recorded before the entry is read, so that a hidden one still blocks its namesakes.
            // With Hidden=true in the user's a.desktop, a system a.desktop is skipped as already
            // seen; recorded later, it would be listed.
            seen.insert(fileName);
            Item item;
            item.filePath = folders[index] + QLatin1Char('/') + fileName;
            item.fileName = fileName;
            item.inUserFolder = index == 0;
            const auto entry = DesktopEntry::read(item.filePath);
            if (entry && entry->hidden)
                continue;
            // An entry that cannot be read stays in the list without a program, so it can still be
            // removed.
            if (entry)
                item.programPath = resolveProgram(*entry);
            items.push_back(std::move(item));
        }
    }
    return items;
}

bool AutostartList::insert(
    const QString& fileName, const QString& displayName, const QString& program)
{
    // The program is escaped twice, first for the Exec quoting and then for the file's string
    // values, because reading undoes the string escapes before it splits the line. A "$" becomes
    // "\$" by quoting and "\\$" in the file.
    const QByteArray contents
        = "[Desktop Entry]\nType=Application\nName=" + escapeDesktopEntryValue(displayName).toUtf8()
        + "\nExec=" + escapeDesktopEntryValue(DesktopEntry::quoteExecArgument(program)).toUtf8()
        + "\nNoDisplay=true\n";
    return writeEntry(userFolder(), fileName, contents);
}

bool AutostartList::remove(const Item& item)
{
    // An item from a system folder goes straight to the mask; its own file is left alone.
    bool hidesSystemEntry = !item.inUserFolder;
    if (item.inUserFolder) {
        // A file that is already gone counts as deleted; failure is reported only if it is still
        // there.
        if (!QFile::remove(item.filePath) && QFileInfo::exists(item.filePath))
            return false;
        // With the user's file deleted, a system entry of the same name would take effect again,
        // so finding one in any system folder calls for a mask.
        for (const QString& folder : systemFolders())
            hidesSystemEntry
                = hidesSystemEntry || QFileInfo::exists(folder + QLatin1Char('/') + item.fileName);
    }
    return !hidesSystemEntry || maskEntry(item.fileName);
}

} // namespace platform
