#pragma once

#include "Dragnet/core/IgnoreItems.h"
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/QuerySearchArguments.h"
#include "Dragnet/language/SentenceComponent.h"
#include "Dragnet/language/StyledQueryString.h"
#include "Dragnet/store/SearchResult.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace trawler {

class IgnoreListMatcher;

// One parsed query: the typed text taken apart once into name words, the command area, the
// commands and the engine hints. Words before the first colon are name words; the words behind it
// are matched against the sentence templates. A value, never changed after construction; the
// layers that hold it share it as `QueryContainerPtr` (a pointer to a const query). Its commands
// are shared by reference between copies.
class QueryContainer {
public:
    // Absent only when the caller parses without a location.
    std::optional<SearchLocation> whereLocation;
    // The "showAppsFoundAnywhere" setting as read when the query was made.
    bool showAppsFromAnywhere = false;
    // The typed text with every line feed replaced by a blank; the identity of the query.
    QString baseString;
    QString baseStringLowercase;
    // Every word not among `allRecoginsedParts`, in text order and unchanged.
    std::vector<SentenceComponent> searchWordParts;
    // The cleaned name words lower-cased, then the extra search strings of every command.
    QStringList searchWordStrings;
    // The cleaned name words as typed (no extra search strings).
    QStringList searchWordStringsOriginalCase;
    // Command-area words that made no command: no template took them, or the phrase they
    // belong to made none. While there are any, the query is not searched.
    std::vector<SentenceComponent> unusedCommandAreaWords;
    // Command-area words that no recognised command consumed (the same words).
    std::vector<SentenceComponent> invalidCommandAreaWords;
    // Every word the recogniser took, each once.
    std::vector<SentenceComponent> allRecoginsedParts;
    // The cleaned name words that were written inside quotes.
    std::vector<SentenceComponent> searchWordPartsInQuotesBeforeCommands;
    // The template commands in the order found, then the minus-word and asterisk-word filters.
    std::vector<std::shared_ptr<CommandImplementation>> commandsFoundInQuery;
    QuerySearchArguments querySearchArguments;
    IgnoreItems ignoreList;

    // The longest typed text, in UTF-16 code units, that the query field hands to the parser; a
    // longer paste is cut there. Parsing is near-linear in the text's length, but it runs on
    // every keystroke on the GUI thread: this keeps each parse to a few milliseconds.
    static constexpr qsizetype maximumParsedLength = 8192;

    // The empty query: no text, no location, no commands.
    QueryContainer();
    // Parses `text` for `whereLocation`. Never fails; reads the settings on the calling thread.
    QueryContainer(const QString& text, std::optional<SearchLocation> whereLocation);

    // The one recogniser of all queries, made on first use (made again only when search commands
    // are plugged in after it was made).
    static std::shared_ptr<const LangaugeParse> langauge();
    // Puts `parse` in place of the shared recogniser until called again with null (tests).
    static void overrideLanguageForTesting(std::shared_ptr<const LangaugeParse> parse);

    // The same query at another location: nothing is parsed again (no part of the parse depends
    // on the location).
    QueryContainer at(SearchLocation location) const
    {
        QueryContainer located = *this;
        located.whereLocation = std::move(location);
        return located;
    }

    // Whether the word-based engines have anything to do for this query.
    bool isSomethingToDo() const;

    // Whether a command's test reads the sizes or dates of the results.
    bool readsSizesOrDates() const;

    // The first command whose class is exactly `T` (a subclass does not count).
    template <class T> std::shared_ptr<T> findCommand() const
    {
        for (const auto& command : commandsFoundInQuery) {
            if (command && typeid(*command) == typeid(T))
                return std::static_pointer_cast<T>(command);
        }
        return nullptr;
    }

    // The typed text, ": ", then the description of every command.
    QString debugDescription() const;

    // Two queries are equal when their typed texts are (canonically) equal.
    bool operator==(const QueryContainer& other) const;

    // The tests every found item is held against; the search manager runs them on every batch
    // in this order: expansion, its own de-duplication, location, full filter. All only read.

    // Whether the text, lower-cased, holds every name word (and extra search string).
    bool stringIncludesWordsFromQuery(const QString& text) const;
    // The same for a UTF-8 name; an ASCII name is tested without allocating.
    bool stringIncludesWordsFromQuery(std::string_view utf8Text) const;
    bool stringIncludesWordsFromQuery(const char* utf8Text) const
    {
        return stringIncludesWordsFromQuery(std::string_view(utf8Text));
    }
    // The same for a full path, deciding as `stringIncludesWordsFromQuery(path)` does; the path
    // is decoded only for words its last component does not hold.
    bool pathIncludesWordsFromQuery(std::string_view path) const;
    // Whether the text holds every name word as typed.
    bool stringIncludesWordsFromQueryCaseSensitive(const QString& text) const;
    // Whether a full path lies in the search location (applications anywhere when the setting
    // says so). Allocates nothing on the common volume layout.
    bool pathIsInQueryLocation(std::string_view path) const;
    // A beginning of the paths below `folder` that puts them in the location, told from the
    // folder alone: every path that starts with it passes `pathIsInQueryLocation` (the empty
    // text where every path does). Absent where only each path can tell.
    std::optional<std::string> locationPrefixBelow(std::string_view folder) const;
    // Name words, ignore list, commands, then case-sensitive or quoted words. The ignore list is
    // prepared for the one call; callers that test many items prepare it once (`IgnoreListMatcher`
    // of `ignoreList`) and pass it.
    bool searchResultPassesQueryFiltering(const SearchResult& searchResult) const;
    bool searchResultPassesQueryFiltering(
        const SearchResult& searchResult, const IgnoreListMatcher& ignored) const;
    // The folders of `path` (which ends with "/") whose part of the path holds a search word:
    // each occurrence, overlapping ones included, names the folder it stands in. The paths keep
    // the bytes of `path`, also where they are not UTF-8.
    std::vector<std::string> foldersHoldingSearchWords(std::string_view path) const;
    // Whether `foldersHoldingSearchWords(path)` holds the folder path[0, end), whose name lies
    // between `before` (the "/" in front of it, or 0) and the "/" at `end`. Reads only the name
    // and a little past it, so a walk down a long path, folder by folder, costs the length of
    // the names and not the depth times the path.
    bool foldersHoldingSearchWordsInclude(std::string_view path, size_t before, size_t end) const;
    // Folder results for the folders above the item whose names hold a search word; nothing
    // when there are none.
    std::optional<std::vector<SearchResult>> expandMatchingItemsForSearchResult(
        const SearchResult& searchResult) const;
    // The text with the runs the query field applies: `font` and the standard colour over all
    // of it, recognised command words blue, unrecognised command-area words red.
    StyledQueryString styleQueryString(const QFont& font) const;

private:
    static CommandRecogniserResult parseCommands(
        const std::vector<SentenceComponent>& individualWords);
    QuerySearchArguments computeQuerySearchArguments() const;
};

} // namespace trawler
