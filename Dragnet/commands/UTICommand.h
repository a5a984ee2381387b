#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <span>

namespace trawler {

class UTIAssistant;

// Keeps the items of a kind the user named ("image", "video", "pdf"): the word must occur in
// what the file-kind service knows of the type of the item's extension (its kind text, parent
// types, description, extensions and MIME types).
class UTICommand final : public CommandImplementation {
public:
    // `assistant` is the shared file-kind service unless a test passes its own; it must outlive
    // the command.
    explicit UTICommand(QString wantedUTI, UTIAssistant* assistant = nullptr);

    const QString wantedUTI; // lower-cased

    QString commandExample() const override
    {
        return QStringLiteral("is **") + wantedUTI + QStringLiteral("**");
    }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }

private:
    UTIAssistant* assistant;
};

struct UTICommandCreator {
    UTICommandCreator() = delete;

    static constexpr const char* CommandName = "uti";

    // The first value is the kind word (a string, as the parser gives it); anything else makes
    // nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    // "~uti": any first word except "folder" and "content" (which belong to other phrases):
    // its lower-cased text, taking that word.
    static std::optional<VariableParserResult> utiVariable(
        std::span<const SentenceComponent> words);
};

} // namespace trawler
