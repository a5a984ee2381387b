/*
 * Turns the path of an installed application's desktop entry into the name to show for it. A path
 * is first checked against the applications folders, then its file time is compared with the
 * remembered one, and the entry is parsed only when the two differ. The remembered names are
 * shared between threads under a mutex, which is free during disk access.
 */
#include "Platform/desktop/ApplicationNames.h"

#include "Platform/Services.h"
#include "Platform/desktop/DesktopEntry.h"
#include "Platform/fs/MountTable.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

ApplicationNames::ApplicationNames(std::vector<std::string> folders, QString locale)
    : folders_(std::move(folders))
    , locale_(std::move(locale))
{
}

std::shared_ptr<ApplicationNames> ApplicationNames::makeForSystem()
{
    return std::make_shared<ApplicationNames>(
        ApplicationMetadataBackend::defaultFolders(), DesktopEntry::messagesLocale());
}

bool ApplicationNames::isApplicationEntry(std::string_view path) const
{
    if (!path.ends_with(".desktop"))
        return false;
    // The size test rules out a path equal to the folder itself, whatever `pathIsInside` says of
    // it.
    for (const std::string& folder : folders_)
        if (path.size() > folder.size() && pathIsInside(path, folder))
            return true;
    return false;
}

std::optional<QString> ApplicationNames::nameOf(std::string_view path)
{
    if (!isApplicationEntry(path))
        return std::nullopt;
    const std::string key(path);
    struct stat info;
    if (::stat(key.c_str(), &info) != 0)
        return std::nullopt;
    // Nanoseconds let two writes within one second differ: 5 s and 20 ns gives 5000000020.
    const long long changed = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    {
        std::lock_guard guard(mutex_);
        // A remembered absence of a name counts as a hit too, so an unusable entry is not parsed
        // on every call.
        if (const auto found = known_.find(key); found != known_.end())
            if (found->second.changed == changed)
                return found->second.name;
    }
    // Read without the lock: other callers need not wait for the disk.
    std::optional<QString> name;
    if (const auto entry = DesktopEntry::read(QString::fromStdString(key), locale_))
        if (entry->isApplication() && !entry->name.trimmed().isEmpty())
            name = entry->name.simplified();
    // `changed` was taken before the read, so a file rewritten in between is stored under its
    // older time and read again on the next call. Two threads may both read an entry; the later
    // store wins.
    std::lock_guard guard(mutex_);
    known_[key] = Known { changed, name };
    return name;
}

std::shared_ptr<ApplicationNames> applicationNames()
{
    if (auto names = services().applicationNames)
        return names;
    static const std::shared_ptr<ApplicationNames> system = ApplicationNames::makeForSystem();
    return system;
}

} // namespace platform
