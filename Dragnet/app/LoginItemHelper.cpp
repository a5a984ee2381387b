/*
 * Looks up, adds and removes autostart entries by the path of the program they start, not by their
 * file names. No state is kept: each lookup takes a new snapshot of the list, and failed writes or
 * removals are only logged.
 */
#include "Dragnet/app/LoginItemHelper.h"

#include "Dragnet/core/Logger.h"
#include "Platform/desktop/AutostartList.h"

namespace trawler {

namespace {
    // "TrawlerHelper" matches a program at "/opt/tools/trawlerhelper". The name must not be empty,
    // since every path contains the empty string.
    bool matches(const platform::AutostartList::Item& item, const QString& name)
    {
        return item.programPath && item.programPath->contains(name, Qt::CaseInsensitive);
    }
} // namespace

QString LoginItemHelper::entryFileName(const QString& name)
{
    return QStringLiteral("com.bluepine.") + name + QStringLiteral(".desktop");
}

bool LoginItemHelper::loginItemExists(const QString& name)
{
    bool found = false;
    for (const auto& item : platform::AutostartList::snapshot())
        found = found || matches(item, name);
    return found;
}

void LoginItemHelper::addLoginItem(const QString& name, const std::optional<QString>& path)
{
    if (loginItemExists(name) || !path)
        return;
    if (!platform::AutostartList::insert(entryFileName(name), name, *path))
        Logger::LogFunc(QStringLiteral("Could not write the login item for ") + *path);
}

void LoginItemHelper::removeLoginItem(const QString& name)
{
    // Looping over a snapshot lets entries be removed on the way; a failed removal does not stop
    // the others.
    for (const auto& item : platform::AutostartList::snapshot()) {
        if (matches(item, name) && !platform::AutostartList::remove(item))
            Logger::LogFunc(QStringLiteral("Could not remove the login item ") + item.filePath);
    }
}

} // namespace trawler
