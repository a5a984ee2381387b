#pragma once

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/SentenceComponent.h"

#include <QString>
#include <optional>
#include <span>

namespace trawler {

// Which time stamp of a found item a date command tests. Used like an enumeration
// (`DateCommandWhat::creationDate`, `switch (what)`), with the date-kind words beside it.
class DateCommandWhat {
public:
    enum Value {
        modificationDate,
        creationDate,
        // No date word makes this; a command of this kind tests the last-access time and gives
        // the engines no hint, since they have no field for it.
        accessDate,
    };

    constexpr DateCommandWhat(Value value)
        : value(value)
    {
    }
    constexpr operator Value() const { return value; }

    // The kind a date word names ("modified", "created" and their synonyms, in any letter
    // case), or nothing.
    static std::optional<DateCommandWhat> from(const SentenceComponent& word);

    // "~dateType": the kind the first word names, taking that word; any other first word means
    // the modification date and takes nothing, so a phrase may leave the kind out. Nothing only
    // when there are no words.
    static std::optional<VariableParserResult> dateWhatVariable(
        std::span<const SentenceComponent> words);

    // The case name, for the log.
    QString name() const;

private:
    Value value;
};

} // namespace trawler
