// The tests a parsed query holds every found item against, and the colouring of its text.
#include "Dragnet/language/QueryContainer.h"

#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/LanguageText.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/StringExtensions.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace trawler {

namespace {

    bool isAsciiText(std::string_view text)
    {
        return std::all_of(
            text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    }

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
    // cannot occur in it. The empty needle occurs everywhere.
    bool asciiContains(std::string_view haystack, QStringView needle)
    {
        const qsizetype length = needle.size();
        if (length == 0)
            return true;
        if (size_t(length) > haystack.size())
            return false;
        for (size_t start = 0; start + size_t(length) <= haystack.size(); ++start) {
            qsizetype i = 0;
            while (i < length && needle[i].unicode() == (unsigned char)haystack[start + size_t(i)])
                ++i;
            if (i == length)
                return true;
        }
        return false;
    }

    // Whether the UTF-8 text holds the needle, byte for byte (case-sensitive).
    bool utf8Contains(std::string_view haystack, const QString& needle)
    {
        if (needle.isEmpty())
            return true;
        const bool asciiNeedle
            = std::all_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (asciiNeedle)
            return asciiContains(haystack, needle);
        const QByteArray utf8 = needle.toUtf8();
        return haystack.find(std::string_view(utf8.constData(), size_t(utf8.size())))
            != std::string_view::npos;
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
        if (words.isEmpty())
            return true;
        std::array<char, 512> buffer;
        if (name.size() <= buffer.size() && isAsciiText(name)) {
            for (size_t i = 0; i < name.size(); ++i) {
                const char c = name[i];
                buffer[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            }
            const std::string_view lowered(buffer.data(), name.size());
            return std::all_of(words.begin(), words.end(),
                [&](const QString& word) { return asciiContains(lowered, word); });
        }
        const QString lowered
            = LanguageText::lowered(QString::fromUtf8(name.data(), qsizetype(name.size())));
        return containsEvery(lowered, words);
    }

    bool isCaseSensitive(const std::vector<std::shared_ptr<CommandImplementation>>& commands)
    {
        return std::any_of(commands.begin(), commands.end(), [](const auto& command) {
            return command && typeid(*command) == typeid(CaseSensitive);
        });
    }

    // The folders of `path` (which ends with "/") whose part of the path holds a word; each
    // occurrence of a word, overlapping ones included, gives the folder it stands in.
    std::vector<std::string> splitPath(const QString& path, const QStringList& usingWords)
    {
        std::vector<std::string> paths;
        const bool ascii = toolbelt::isAscii(QStringView(path));
        for (const QString& word : usingWords) {
            // The empty word occurs nowhere; searching for it would never move on.
            if (word.isEmpty())
                continue;
            qsizetype start = 0;
            while (true) {
                const qsizetype found = path.indexOf(word, start, Qt::CaseInsensitive);
                if (found < 0)
                    break;
                start = found + 1;
                if (!ascii) {
                    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, path);
                    characters.setPosition(found);
                    start = std::max(start, characters.toNextBoundary());
                }
                const qsizetype slash = path.indexOf(u'/', start);
                if (slash >= 0)
                    paths.push_back(path.left(slash).toStdString());
            }
        }
        return paths;
    }

    // Foundation's deleting of the last path component: trailing slashes go first, and the root
    // stays the root.
    std::string deletingLastPathComponent(std::string_view path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return {};
        if (slash == 0)
            return "/";
        return std::string(path.substr(0, slash));
    }

} // namespace

bool QueryContainer::stringIncludesWordsFromQuery(const QString& text) const
{
    return containsEvery(LanguageText::lowered(text), searchWordStrings);
}

bool QueryContainer::stringIncludesWordsFromQuery(std::string_view utf8Text) const
{
    return utf8NameIncludesWords(utf8Text, searchWordStrings);
}

bool QueryContainer::stringIncludesWordsFromQueryCaseSensitive(const QString& text) const
{
    return containsEvery(text, searchWordStringsOriginalCase);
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

bool QueryContainer::searchResultPassesQueryFiltering(const SearchResult& searchResult) const
{
    const std::string_view path = searchResult.path;
    const std::string_view name = lastComponent(path);
    if (!utf8NameIncludesWords(name, searchWordStrings))
        return false;
    for (const QString& folder : ignoreList.folders)
        if (utf8Contains(path, folder))
            return false;
    const std::string_view extension = pathExtension(path);
    for (const QString& ignored : ignoreList.fileExtensions)
        if (QAnyStringView::equal(ignored, QUtf8StringView(extension.data(), extension.size())))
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

std::optional<std::vector<SearchResult>> QueryContainer::expandMatchingItemsForSearchResult(
    const SearchResult& searchResult) const
{
    const std::string folder = deletingLastPathComponent(searchResult.path) + "/";
    const std::vector<std::string> paths
        = splitPath(QString::fromStdString(folder), searchWordStrings);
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
