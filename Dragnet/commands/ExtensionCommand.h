#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <span>

namespace trawler {

// Keeps the items whose name ends in "." and the extension, in any letter case (".ts" keeps
// "clip.TS" but not "Documents"). The word "." alone, an empty extension, keeps everything.
// The extension is also a search word, so that the engines look for it by name.
class ExtensionCommand final : public CommandImplementation {
public:
    explicit ExtensionCommand(QString wantedFileNameExtension);

    const QString wantedFileNameExtension; // lower-cased, without the dot

    QString commandExample() const override
    {
        return QStringLiteral(".**") + wantedFileNameExtension + QStringLiteral("**");
    }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
    QStringList commandImpExtraSearchStrings() const override
    {
        return { wantedFileNameExtension };
    }

private:
    // "." and the extension, and whether it is plain ASCII (compared without making a string).
    QString suffix;
    std::string asciiSuffix;
    bool isAscii = false;
};

struct ExtensionCommandCreator {
    ExtensionCommandCreator() = delete;

    static constexpr const char* CommandName = "extension";

    // The first value is the extension (a string, as the parser gives it); anything else makes
    // nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    // "~extension": a first word that starts with ".": the rest of it (a QString, possibly
    // empty), taking that word.
    static std::optional<VariableParserResult> extensionVariable(
        std::span<const SentenceComponent> words);
};

} // namespace trawler
