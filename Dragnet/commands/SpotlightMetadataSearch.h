#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QString>
#include <any>
#include <memory>
#include <vector>

namespace trawler {

// Asks the metadata layer for items whose descriptive attributes (title, authors, album, camera,
// place and 35 more) hold each of some words, in place of the word-based engines; the metadata
// source runs the query.
class SpotlightMetadataSearch final : public CommandImplementation {
public:
    SpotlightMetadataSearch() = default;
    explicit SpotlightMetadataSearch(QString text)
        : content(std::move(text))
    {
    }

    // "metadata \"**" + the text + "**\"".
    QString commandExample() const override;
    bool commandImpApply(const SearchResult&) const override { return true; }
    bool commandStopsWordBasedSearches() const override { return stopsWordBasedSearches; }

    bool stopsWordBasedSearches = true;
    // What to look for, lower-cased.
    QString content;
};

struct SpotlightMetadataSearchCommandCreator {
    SpotlightMetadataSearchCommandCreator() = delete;

    static constexpr const char* CommandName = "spotlightMetadata";

    // The command for the first value, a word (SentenceComponent), lower-cased; nothing without
    // one. The key is not looked at.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    static void registerWithLanguage();
};

} // namespace trawler
