#pragma once

#include "Dragnet/language/CommandImplementation.h"

namespace trawler {

enum class FileOrFolderType { file, folder };

// Keeps only files or only folders. An item whose source could not tell is neither, and an
// application folder (".desktop" at the end of a folder name, this system's counterpart of an
// application bundle) is neither either.
class FileOrFolderCommand final : public CommandImplementation {
public:
    explicit FileOrFolderCommand(FileOrFolderType type)
        : type(type)
    {
    }

    const FileOrFolderType type;

    // "is **folder**" or "is **file**", both phrases of the template text.
    QString commandExample() const override;
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
};

struct FileOrFolderCommandCreator {
    FileOrFolderCommandCreator() = delete;

    static constexpr const char* IsFileCommandName = "isFile";
    static constexpr const char* IsFolderCommandName = "isFolder";

    // Decided by the key alone; another key makes nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);
};

} // namespace trawler
