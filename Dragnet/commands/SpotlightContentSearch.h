#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QString>
#include <any>
#include <memory>
#include <vector>

namespace trawler {

// Asks the metadata layer for documents whose text content holds a phrase, in place of the
// word-based engines; the content source runs the query.
class SpotlightContentSearch final : public CommandImplementation {
public:
    SpotlightContentSearch() = default;
    explicit SpotlightContentSearch(QString text)
        : contentString(std::move(text))
    {
    }

    // "content \"**" + the text + "**\"".
    QString commandExample() const override;
    bool commandImpApply(const SearchResult&) const override { return true; }
    bool commandStopsWordBasedSearches() const override { return stopsWordBasedSearches; }

    bool stopsWordBasedSearches = true;
    // What to look for, lower-cased.
    QString contentString;
};

struct SpotlightContentSearchCommandCreator {
    SpotlightContentSearchCommandCreator() = delete;

    static constexpr const char* CommandName = "spotlightContent";

    // The command for the first value, a word (SentenceComponent), lower-cased; nothing without
    // one. The key is not looked at.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    static void registerWithLanguage();
};

} // namespace trawler
