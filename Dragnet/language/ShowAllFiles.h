#pragma once

#include "Dragnet/language/CommandImplementation.h"

namespace trawler {

// Lets a query without name words list every item: it is more than a filter, so it is a reason to
// search on its own, and it passes everything.
class ShowAllFiles final : public CommandImplementation {
public:
    QString commandExample() const override { return QStringLiteral("show all files"); }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
};

struct ShowAllFilesCreator {
    ShowAllFilesCreator() = delete;

    static constexpr const char* CommandName = "showAllFiles";

    // A new command, whatever the key and the values.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);
};

} // namespace trawler
