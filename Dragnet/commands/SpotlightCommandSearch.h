#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QString>
#include <any>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace trawler {

// The three commands that ask the metadata layer directly, in place of the word-based engines;
// the source of the same kind runs the query.
enum class SpotlightCommandKind {
    // Documents whose text content holds a phrase.
    content,
    // Items whose descriptive attributes (title, authors, album, camera, place and 35 more) hold
    // each of some words.
    metadata,
    // Items whose people attributes (authors, director, performers, composer and others) hold
    // each of some words.
    author,
};

// What tells the three commands apart.
struct SpotlightCommandRow {
    // The key its creator is registered under.
    const char* commandName;
    // The first word of its example.
    const char* exampleWord;
};

inline constexpr std::array<SpotlightCommandRow, 3> spotlightCommandTable { {
    { "spotlightContent", "content" },
    { "spotlightMetadata", "metadata" },
    { "author", "author" },
} };

// Where a command keeps its text: the content command looks for one phrase, the other two for
// words.
struct SpotlightPhraseField {
    // What to look for, lower-cased, blanks included.
    QString contentString;
    QString& searchText() { return contentString; }
    const QString& searchText() const { return contentString; }
};

struct SpotlightWordsField {
    // What to look for, lower-cased: words separated by blanks.
    QString content;
    QString& searchText() { return content; }
    const QString& searchText() const { return content; }
};

// One class per kind, so that a source finds its own command with `findCommand`.
template <SpotlightCommandKind kind, class TextField>
class SpotlightCommandSearch final : public CommandImplementation, public TextField {
public:
    static constexpr const SpotlightCommandRow& row
        = spotlightCommandTable[static_cast<std::size_t>(kind)];

    SpotlightCommandSearch() = default;
    explicit SpotlightCommandSearch(QString text) { this->searchText() = std::move(text); }

    // The example word, a blank, then the text between "**" marks in double quotes
    // (content "**annual report**").
    QString commandExample() const override
    {
        return QLatin1String(row.exampleWord) + QStringLiteral(" \"**") + this->searchText()
            + QStringLiteral("**\"");
    }
    bool commandImpApply(const SearchResult&) const override { return true; }
    bool commandStopsWordBasedSearches() const override { return stopsWordBasedSearches; }

    bool stopsWordBasedSearches = true;
};

using SpotlightContentSearch
    = SpotlightCommandSearch<SpotlightCommandKind::content, SpotlightPhraseField>;
using SpotlightMetadataSearch
    = SpotlightCommandSearch<SpotlightCommandKind::metadata, SpotlightWordsField>;
using SpotlightAuthorSearch
    = SpotlightCommandSearch<SpotlightCommandKind::author, SpotlightWordsField>;

template <class Command> struct SpotlightCommandCreator {
    SpotlightCommandCreator() = delete;

    static constexpr const char* CommandName = Command::row.commandName;

    // The command for the first value, a word (SentenceComponent), lower-cased; nothing without
    // one. The key is not looked at.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    static void registerWithLanguage();
};

using SpotlightContentSearchCommandCreator = SpotlightCommandCreator<SpotlightContentSearch>;
using SpotlightMetadataSearchCommandCreator = SpotlightCommandCreator<SpotlightMetadataSearch>;
using SpotlightAuthorSearchCommandCreator = SpotlightCommandCreator<SpotlightAuthorSearch>;

extern template struct SpotlightCommandCreator<SpotlightContentSearch>;
extern template struct SpotlightCommandCreator<SpotlightMetadataSearch>;
extern template struct SpotlightCommandCreator<SpotlightAuthorSearch>;

} // namespace trawler
