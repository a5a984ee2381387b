#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QString>
#include <any>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trawler {

// Lists or searches one of the user's remembered folders in place of the word-based engines.
// Its items are kept whatever search location is chosen.
class KnownDirectoriesCommand final : public CommandImplementation {
public:
    KnownDirectoriesCommand() = default;
    KnownDirectoriesCommand(std::optional<QString> directory, bool shallow)
        : directory(std::move(directory))
        , shallow(shallow)
    {
    }

    QString commandExample() const override { return {}; }
    bool commandImpApply(const SearchResult&) const override { return true; }
    // The folder's items need no location check.
    void commandImpQuerySearchArguments(QuerySearchArguments& to) const override
    {
        to.checkPathForResults = false;
    }
    bool commandStopsWordBasedSearches() const override { return true; }

    // The remembered folder's full path.
    std::optional<QString> directory;
    // Only the folder's own entries, never its subfolders' ("rememberedShallow").
    bool shallow = false;
};

// Reads a remembered folder's name ("~remembered") and makes the command for the keys
// "remembered" and "rememberedShallow".
struct KnownDirectoriesCreator {
    KnownDirectoriesCreator() = delete;

    static constexpr const char* CommandName = "remembered";
    static constexpr const char* RememberedShallow = "rememberedShallow";
    static constexpr const char* VariableName = "~remembered";

    // The command for either key with the folder path (a QString) as first value; nothing for
    // another key or without a path.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    // The first word as the name of a remembered folder, read afresh from the settings so that
    // a folder added a moment ago is known: its full path (a QString), one word consumed; nothing
    // when no folder has that name.
    static std::optional<VariableParserResult> rememberedFolderNameVariable(
        std::span<const SentenceComponent> words);

    // Plugs the parser and the creator into the query language.
    static void registerWithLanguage();
};

} // namespace trawler
