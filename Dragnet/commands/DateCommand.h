#pragma once

#include "Dragnet/commands/DateCommandWhat.h"
#include "Dragnet/commands/DateCommandWhen.h"
#include "Dragnet/language/CommandImplementation.h"

#include <optional>

namespace trawler {

// Keeps the items whose modification (or creation) time lies in a span, and hands the span to
// the engines so that a search without name words can ask for items of that span. The span is
// worked out again on every call. A command without `what` or `when` passes everything and
// hints nothing; the creators always set both.
class DateCommand final : public CommandImplementation {
public:
    DateCommand() = default;
    DateCommand(std::optional<DateCommandWhen> when, std::optional<DateCommandWhat> what)
        : when(std::move(when))
        , what(what)
    {
    }

    std::optional<DateCommandWhen> when;
    std::optional<DateCommandWhat> what;

    // "modified", "created" or "accessed": the word a phrase of this kind starts with.
    QString commandExample() const override;
    bool commandImpApply(const SearchResult& to) const override;
    // The span goes into the hint of its kind, replacing an earlier command's; the access date
    // has no hint.
    void commandImpQuerySearchArguments(QuerySearchArguments& to) const override;
    QString debugDescription() const override;
};

} // namespace trawler
