// The tests a parsed query holds every found item against, and the colouring of its text.
#include "Dragnet/language/QueryContainer.h"

#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/IgnoreListMatcher.h"
#include "Dragnet/language/LanguageText.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/desktop/ApplicationNames.h"
#include "Platform/foundation/AsciiCase.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/URLExtensions.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace trawler {

namespace {

    // The last component of a path without copying it: trailing slashes are ignored and "/" stays
    // "/".
    std::string_view lastComponent(std::string_view path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        if (path == "/")
            return path;
        const auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

    // The extension of the path's last component, without its dot; empty for none and for a name
    // whose only dot leads it.
    std::string_view pathExtension(std::string_view path)
    {
        const std::string_view name = lastComponent(path);
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || name == "/")
            return {};
        return name.substr(dot + 1);
    }

    // Whether the ASCII text `haystack` holds `needle`; a needle with any non-ASCII character
    // cannot occur in it. The empty needle occurs everywhere. A byte search: the ignore list is
    // looked for in every found item's whole path.
    bool asciiContains(std::string_view haystack, QStringView needle)
    {
        const size_t length = size_t(needle.size());
        if (length == 0)
            return true;
        if (length > haystack.size())
            return false;
        std::array<char, 256> small;
        std::string large;
        char* bytes = small.data();
        if (length > small.size()) {
            large.resize(length);
            bytes = large.data();
        }
        for (size_t i = 0; i < length; ++i) {
            const char16_t unit = needle[qsizetype(i)].unicode();
            if (unit >= 0x80)
                return false;
            bytes[i] = char(unit);
        }
        return ::memmem(haystack.data(), haystack.size(), bytes, length) != nullptr;
    }

    // Text from the disk as it is compared with query words: bytes that are not UTF-8 become
    // U+FFFD, and composed and decomposed accents the same (names copied from other systems are
    // often decomposed, typed words composed).
    QString comparableText(std::string_view bytes)
    {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
            .normalized(QString::NormalizationForm_C);
    }

    // Whether the text from the disk holds the needle, case-sensitive, under canonical
    // equivalence.
    bool utf8Contains(std::string_view haystack, const QString& needle)
    {
        if (needle.isEmpty())
            return true;
        if (toolbelt::isAscii(QStringView(needle)) && toolbelt::isAscii(haystack))
            return asciiContains(haystack, needle);
        const QString composed = needle.normalized(QString::NormalizationForm_C);
        return IgnoreListMatcher::composedContains(haystack, composed.toStdString(), composed);
    }

    bool containsEvery(const QString& text, const QStringList& words)
    {
        return std::all_of(
            words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
    }

    // The name words against a UTF-8 name, lower-cased once. ASCII names are lower-cased into a
    // buffer on the stack, so the common case allocates nothing.
    bool utf8NameIncludesWords(std::string_view name, const QStringList& words)
    {
        // The empty word (a lone asterisk) is in every name.
        if (std::all_of(
                words.begin(), words.end(), [](const QString& word) { return word.isEmpty(); }))
            return true;
        std::array<char, 512> buffer;
        if (name.size() <= buffer.size() && toolbelt::isAscii(name)) {
            for (size_t i = 0; i < name.size(); ++i) {
                const char c = name[i];
                buffer[i] = platform::asciiLower(c);
            }
            const std::string_view lowered(buffer.data(), name.size());
            return std::all_of(words.begin(), words.end(),
                [&](const QString& word) { return asciiContains(lowered, word); });
        }
        const QString lowered
            = LanguageText::lowered(QString::fromUtf8(name.data(), qsizetype(name.size())))
                  .normalized(QString::NormalizationForm_C);
        return containsEvery(lowered, words);
    }

    bool isCaseSensitive(const std::vector<std::shared_ptr<CommandImplementation>>& commands)
    {
        return std::any_of(commands.begin(), commands.end(), [](const auto& command) {
            return command && typeid(*command) == typeid(CaseSensitive);
        });
    }

    // The bytes of `path` before the slash that stands at `index` of `decoded`. Decoding and
    // normalising keep slashes one for one (a slash is never part of an ill-formed sequence nor
    // of a composed character), so the n-th slash of the text is the n-th slash of the bytes.
    std::string bytesBeforeSlash(std::string_view path, const QString& decoded, qsizetype index)
    {
        qsizetype slashes = QStringView(decoded).left(index).count(u'/');
        for (std::size_t at = 0; at < path.size(); ++at) {
            if (path[at] == '/' && slashes-- == 0)
                return std::string(path.substr(0, at));
        }
        return std::string(path);
    }

} // namespace

bool QueryContainer::stringIncludesWordsFromQuery(const QString& text) const
{
    const QString lowered = LanguageText::lowered(text);
    if (toolbelt::isAscii(QStringView(lowered)))
        return containsEvery(lowered, searchWordStrings);
    return containsEvery(lowered.normalized(QString::NormalizationForm_C), searchWordStrings);
}

bool QueryContainer::stringIncludesWordsFromQuery(std::string_view utf8Text) const
{
    return utf8NameIncludesWords(utf8Text, searchWordStrings);
}

bool QueryContainer::pathIncludesWordsFromQuery(std::string_view path) const
{
    if (std::all_of(searchWordStrings.begin(), searchWordStrings.end(),
            [](const QString& word) { return word.isEmpty(); }))
        return true;
    // Lower-casing and composing keep the name's text at the end of the path's (neither crosses
    // a "/"), so words found in the name are in the path: the path is read only for the others.
    if (utf8NameIncludesWords(lastComponent(path), searchWordStrings))
        return true;
    return utf8NameIncludesWords(path, searchWordStrings);
}

bool QueryContainer::stringIncludesWordsFromQueryCaseSensitive(const QString& text) const
{
    if (toolbelt::isAscii(QStringView(text)))
        return containsEvery(text, searchWordStringsOriginalCase);
    return containsEvery(
        text.normalized(QString::NormalizationForm_C), searchWordStringsOriginalCase);
}

bool QueryContainer::pathIsInQueryLocation(std::string_view path) const
{
    if (showAppsFromAnywhere && pathExtension(path) == "desktop")
        return true;
    if (!whereLocation)
        return true;
    if (!querySearchArguments.checkPathForResults)
        return true;
    // The common layout compares paths as they are, so the test runs without copying anything;
    // a layout that rewrites paths goes through the location's own lookup.
    const std::shared_ptr<const platform::VolumeLayout> layout = platform::volumeLayout();
    if (layout->rewritesPathsOntoBootVolume())
        return SearchLocation::path(path, whereLocation->locationURLs).has_value();
    return std::any_of(whereLocation->locationURLs.begin(), whereLocation->locationURLs.end(),
        [&](const std::string& url) { return platform::pathIsInside(path, url); });
}

std::optional<std::string> QueryContainer::locationPrefixBelow(std::string_view folder) const
{
    if (!whereLocation || !querySearchArguments.checkPathForResults)
        return std::string();
    if (platform::volumeLayout()->rewritesPathsOntoBootVolume())
        return std::nullopt;
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty())
        return std::nullopt;
    std::string below(folder);
    if (below != "/")
        below += '/';
    // A location folder no longer than `below` decides every path that starts with `below` as
    // it decides `below` itself: the byte after it lies inside `below`, or it ends with "/".
    if (std::any_of(whereLocation->locationURLs.begin(), whereLocation->locationURLs.end(),
            [&](const std::string& url) {
                return url.size() <= below.size() && platform::pathIsInside(below, url);
            }))
        return below;
    return std::nullopt;
}

bool QueryContainer::searchResultPassesQueryFiltering(const SearchResult& searchResult) const
{
    return searchResultPassesQueryFiltering(searchResult, IgnoreListMatcher(ignoreList));
}

bool QueryContainer::searchResultPassesQueryFiltering(
    const SearchResult& searchResult, const IgnoreListMatcher& ignored) const
{
    const std::string_view path = searchResult.path;
    const std::string_view fileName = lastComponent(path);
    // An installed application is known by the name its entry gives it ("Files" for
    // org.gnome.Nautilus.desktop): the words are looked for in that name, else in the file name.
    std::string_view name = fileName;
    std::string shownName;
    if (path.ends_with(".desktop") && !utf8NameIncludesWords(fileName, searchWordStrings))
        if (const auto shown = platform::applicationNames()->nameOf(path)) {
            shownName = shown->toStdString();
            name = shownName;
        }
    if (!utf8NameIncludesWords(name, searchWordStrings))
        return false;
    if (ignored.ignores(path))
        return false;
    for (const auto& command : commandsFoundInQuery)
        if (command && !command->commandImpApply(searchResult))
            return false;
    if (isCaseSensitive(commandsFoundInQuery))
        return std::all_of(searchWordStringsOriginalCase.begin(),
            searchWordStringsOriginalCase.end(),
            [&](const QString& word) { return utf8Contains(name, word); });
    for (const SentenceComponent& quoted : searchWordPartsInQuotesBeforeCommands)
        if (!utf8Contains(name, quoted.textOriginalCase))
            return false;
    return true;
}

std::vector<std::string> QueryContainer::foldersHoldingSearchWords(std::string_view path) const
{
    std::vector<std::string> paths;
    const bool ascii = toolbelt::isAscii(path);
    const QString text
        = ascii ? QString::fromLatin1(path.data(), qsizetype(path.size())) : comparableText(path);
    for (const QString& word : searchWordStrings) {
        // The empty word occurs nowhere; searching for it would never move on.
        if (word.isEmpty())
            continue;
        qsizetype start = 0;
        while (true) {
            const qsizetype found = text.indexOf(word, start, Qt::CaseInsensitive);
            if (found < 0)
                break;
            start = found + 1;
            if (!ascii) {
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
                characters.setPosition(found);
                start = std::max(start, characters.toNextBoundary());
            }
            const qsizetype slash = text.indexOf(u'/', start);
            if (slash < 0)
                continue;
            paths.push_back(ascii ? std::string(path.substr(0, std::size_t(slash)))
                                  : bytesBeforeSlash(path, text, slash));
        }
    }
    return paths;
}

bool QueryContainer::foldersHoldingSearchWordsInclude(
    std::string_view path, size_t before, size_t end) const
{
    qsizetype longestWord = 0;
    for (const QString& word : searchWordStrings)
        longestWord = std::max(longestWord, word.size());
    if (longestWord == 0)
        return false;
    // An occurrence names the folder where it starts, so one that starts in the name is found
    // in a window from the "/" in front of it (no character is cut there) to some way past its
    // end: room for the longest word however its characters are composed in the path.
    const size_t room = 16 * size_t(longestWord) + 16;
    const std::string_view window = path.substr(before, std::min(path.size(), end + room) - before);
    const std::vector<std::string> folders = foldersHoldingSearchWords(window);
    return std::any_of(folders.begin(), folders.end(),
        [&](const std::string& folder) { return folder.size() == end - before; });
}

std::optional<std::vector<SearchResult>> QueryContainer::expandMatchingItemsForSearchResult(
    const SearchResult& searchResult) const
{
    const std::string folder
        = std::string(toolbelt::deletingLastPathComponent(searchResult.path)) + "/";
    const std::vector<std::string> paths = foldersHoldingSearchWords(folder);
    if (paths.empty())
        return std::nullopt;
    std::vector<SearchResult> folders;
    folders.reserve(paths.size());
    for (const std::string& path : paths)
        folders.push_back(SearchResult::fromDirectory(path));
    return folders;
}

StyledQueryString QueryContainer::styleQueryString(const QFont& font) const
{
    StyledQueryString styled;
    styled.string = baseString;
    styled.runs.push_back({ { 0, baseString.size() }, font, std::nullopt });
    for (const TextRange& range : partLocationsToRanges(allRecoginsedParts, baseStringLowercase))
        styled.runs.push_back({ range, font, StyledQueryString::recognisedCommandColor() });
    for (const TextRange& range :
        partLocationsToRanges(unusedCommandAreaWords, baseStringLowercase))
        styled.runs.push_back({ range, font, StyledQueryString::unrecognisedCommandColor() });
    return styled;
}

} // namespace trawler
