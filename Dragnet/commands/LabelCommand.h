#pragma once

#include "Dragnet/language/CommandImplementation.h"

namespace trawler {

// Keeps the items that carry a tag whose name holds the tag word ("red" keeps "Red" and
// "Reddish"). Tags are read from the file for every item, but only after a cheap listing of
// its extended attributes shows that it has any.
class LabelCommand final : public CommandImplementation {
public:
    explicit LabelCommand(QString labelName)
        : labelName(std::move(labelName))
    {
    }

    const QString labelName; // lower-cased

    QString commandExample() const override
    {
        return QStringLiteral("tag **") + labelName + QStringLiteral("**");
    }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
};

struct LabelCommandCreator {
    LabelCommandCreator() = delete;

    static constexpr const char* CommandName = "label";

    // The first value is the tag word (a `SentenceComponent`); anything else makes nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);
};

} // namespace trawler
