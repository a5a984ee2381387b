/*
 * Looks a date-kind word up in one fixed table and wraps that lookup as a template variable, whose
 * result also says how many words it used up.
 */
#include "Dragnet/commands/DateCommandWhat.h"

#include <QHash>

namespace trawler {

std::optional<DateCommandWhat> DateCommandWhat::from(const SentenceComponent& word)
{
    // Built once, on the first call. Keys have to be lower case, since the lookup uses the lowered
    // text and `QHash` matches exactly.
    static const QHash<QString, DateCommandWhat::Value> kinds {
        { QStringLiteral("modified"), modificationDate },
        { QStringLiteral("changed"), modificationDate },
        { QStringLiteral("edited"), modificationDate },
        { QStringLiteral("created"), creationDate },
        { QStringLiteral("made"), creationDate },
    };
    const auto found = kinds.constFind(word.textLowered);
    if (found == kinds.constEnd())
        return std::nullopt;
    return DateCommandWhat(found.value());
}

std::optional<VariableParserResult> DateCommandWhat::dateWhatVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    if (const std::optional<DateCommandWhat> what = from(words.front()))
        return VariableParserResult { *what, 1 };
    // The count 0 leaves the word for what follows: given "today", the kind is the modification
    // date and "today" is still unread.
    return VariableParserResult { DateCommandWhat(modificationDate), 0 };
}

QString DateCommandWhat::name() const
{
    switch (value) {
    case modificationDate:
        return QStringLiteral("modificationDate");
    case creationDate:
        return QStringLiteral("creationDate");
    case accessDate:
        return QStringLiteral("accessDate");
    }
    return {};
}

} // namespace trawler
