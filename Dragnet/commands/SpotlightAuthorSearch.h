#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QString>
#include <any>
#include <memory>
#include <vector>

namespace trawler {

// Asks the metadata layer for items whose people attributes (authors, director, performers,
// composer and others) hold each of some words, in place of the word-based engines; the author
// source runs the query.
class SpotlightAuthorSearch final : public CommandImplementation {
public:
    SpotlightAuthorSearch() = default;
    explicit SpotlightAuthorSearch(QString text)
        : content(std::move(text))
    {
    }

    // "author \"**" + the text + "**\"".
    QString commandExample() const override;
    bool commandImpApply(const SearchResult&) const override { return true; }
    bool commandStopsWordBasedSearches() const override { return stopsWordBasedSearches; }

    bool stopsWordBasedSearches = true;
    // What to look for, lower-cased.
    QString content;
};

struct SpotlightAuthorSearchCommandCreator {
    SpotlightAuthorSearchCommandCreator() = delete;

    static constexpr const char* CommandName = "author";

    // The command for the first value, a word (SentenceComponent), lower-cased; nothing without
    // one. The key is not looked at.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    static void registerWithLanguage();
};

} // namespace trawler
