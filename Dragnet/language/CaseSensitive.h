#pragma once

#include "Dragnet/language/CommandImplementation.h"

namespace trawler {

// Switches the name-word test of its query to exact case; the test itself asks the query for this
// command. It passes everything and is only a filter.
class CaseSensitive final : public CommandImplementation {
public:
    QString commandExample() const override { return QStringLiteral("case sensitive"); }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
    bool commandIsOnlyAFilter() const override { return true; }
};

struct CaseSensitiveCreator {
    CaseSensitiveCreator() = delete;

    static constexpr const char* CommandName = "caseSensitive";

    // A new command, whatever the key and the values.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);
};

} // namespace trawler
