#pragma once

#include "Dragnet/language/CommandImplementation.h"

namespace trawler {

// Keeps the items that lie inside a folder the user named. An unquoted word may be any part of
// a folder name on the item's path ("proj" keeps everything below "Projects"); a quoted word
// must be a whole path component, the item's own name included.
class InsideCommand final : public CommandImplementation {
public:
    InsideCommand(QString insidePath, bool completePathComponent)
        : insidePath(std::move(insidePath))
        , completePathComponent(completePathComponent)
    {
    }

    const QString insidePath; // lower-cased
    const bool completePathComponent;

    QString commandExample() const override { return QStringLiteral("inside **folder**"); }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
};

struct InsideCommandCreator {
    InsideCommandCreator() = delete;

    static constexpr const char* CommandName = "inside";

    // The first value is the folder word (a `SentenceComponent`); anything else makes nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);
};

} // namespace trawler
