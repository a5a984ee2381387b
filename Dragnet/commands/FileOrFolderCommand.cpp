/*
 * Judges whether a search result is a plain file or a folder, and builds that test from a template
 * key. The creator fixes the wanted kind once, and each result is then decided from its own
 * record, without touching the disk.
 */
#include "Dragnet/commands/FileOrFolderCommand.h"

#include "Dragnet/store/SearchResult.h"

#include <string_view>

namespace trawler {

QString FileOrFolderCommand::commandExample() const
{
    return type == FileOrFolderType::folder ? QStringLiteral("is **folder**")
                                            : QStringLiteral("is **file**");
}

bool FileOrFolderCommand::commandImpApply(const SearchResult& to) const
{
    // An unset flag fails both kinds, so this must come before the dereference below.
    if (!to.isDirectory)
        return false;
    // Only directories reach the suffix test: a plain file named "x.desktop" still counts as a
    // file.
    if (*to.isDirectory) {
        // Case-sensitive, as the application suffix is written.
        if (std::string_view(to.path).ends_with(".desktop"))
            return false;
        return type == FileOrFolderType::folder;
    }
    return type == FileOrFolderType::file;
}

std::shared_ptr<CommandImplementation> FileOrFolderCommandCreator::create(
    const QString& command, const std::vector<std::any>& /*args*/)
{
    if (command == QLatin1String(IsFileCommandName))
        return std::make_shared<FileOrFolderCommand>(FileOrFolderType::file);
    if (command == QLatin1String(IsFolderCommandName))
        return std::make_shared<FileOrFolderCommand>(FileOrFolderType::folder);
    return nullptr;
}

} // namespace trawler
