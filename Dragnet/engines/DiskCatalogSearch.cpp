// Answering a name word from the catalog.
#include "Dragnet/engines/DiskCatalogDataEngine.h"

#include "Dragnet/language/QueryContainer.h"

#include <algorithm>
#include <cstring>

namespace trawler {

namespace {
    bool isAscii(std::string_view text)
    {
        return std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Appends `text` lower-cased the same way in every locale; ASCII without allocating.
    void appendLowered(std::string& out, std::string_view text)
    {
        if (isAscii(text)) {
            const std::size_t start = out.size();
            out.append(text);
            for (std::size_t i = start; i < out.size(); ++i) {
                const char c = out[i];
                if (c >= 'A' && c <= 'Z')
                    out[i] = static_cast<char>(c - 'A' + 'a');
            }
            return;
        }
        const QByteArray lowered
            = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                  .toLower()
                  .toUtf8();
        out.append(lowered.constData(), static_cast<std::size_t>(lowered.size()));
    }

    // Whether `tail` followed by `name` lower-cased holds `word`. An ASCII name is lower-cased
    // into `buffer`, anything else into `spare`.
    bool tailAndNameHold(const std::string& tail, std::string_view name, std::string_view word,
        char* buffer, std::size_t bufferSize, std::string& spare)
    {
        if (tail.size() + name.size() < word.size())
            return false;
        if (tail.size() + name.size() <= bufferSize) {
            std::memcpy(buffer, tail.data(), tail.size());
            char* out = buffer + tail.size();
            bool ascii = true;
            for (const char c : name) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    ascii = false;
                    break;
                }
                *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
            if (ascii)
                return std::string_view(buffer, tail.size() + name.size()).find(word)
                    != std::string_view::npos;
        }
        spare.assign(tail);
        appendLowered(spare, name);
        return spare.find(word) != std::string::npos;
    }

    SearchResult resultOfStat(std::string path, const DiskCatalogLister::ItemStat& stat)
    {
        SearchResult result;
        result.diskKey = std::string();
        result.path = std::move(path);
        result.isDirectory = stat.isDirectory;
        result.size = stat.size;
        result.creationDate = stat.creationDate;
        result.modDate = stat.modDate;
        result.lastAccessDate = stat.lastAccessDate;
        result.maybeStale = false;
        return result;
    }
} // namespace

std::unordered_map<std::string, std::vector<std::uint64_t>>
DiskCatalogDataEngine::findfileSystemItems(
    const std::unordered_map<std::string, std::vector<std::uint64_t>>& fileSystemItems,
    std::string_view loweredWord)
{
    std::unordered_map<std::string, std::vector<std::uint64_t>> found;
    std::string lowered;
    for (const auto& [name, ids] : fileSystemItems) {
        lowered.clear();
        appendLowered(lowered, name);
        if (lowered.find(loweredWord) != std::string::npos)
            found.emplace(name, ids);
    }
    return found;
}

std::vector<SearchResult> DiskCatalogDataEngine::searchFor(
    const QString& word, const QueryContainer& query)
{
    std::vector<SearchResult> results;
    std::string loweredWord;
    const QByteArray utf8 = word.toUtf8();
    appendLowered(
        loweredWord, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    for (const DiskCatalogContentSet& set : contentSets) {
        // The record's own folder first: a file-manager listing reaches into its subfolders,
        // which must not bring a folder outside the location in.
        if (!query.pathIsInQueryLocation(set.directoryPath))
            continue;
        searchWholeEntries(set, loweredWord, query, results);
        searchFileIds(set, loweredWord, query, results);
    }
    return results;
}

void DiskCatalogDataEngine::searchWholeEntries(const DiskCatalogContentSet& set,
    std::string_view loweredWord, const QueryContainer& query, std::vector<SearchResult>& results)
{
    const DiskCatalogEntryList& entries = set.fsAttrs;
    if (entries.empty())
        return;
    // A full path is "folder/name": the word lies in the folder part, or it ends in the name
    // and may begin up to its length - 1 bytes before it. So each folder is lower-cased once,
    // and per entry only the name with that short tail in front of it.
    const auto& folders = entries.folders();
    std::vector<char> folderHolds(folders.size());
    std::vector<std::string> folderTails(folders.size());
    const std::size_t tailLength = loweredWord.empty() ? 0 : loweredWord.size() - 1;
    std::string lowered;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        lowered.clear();
        appendLowered(lowered, folders[index]);
        lowered.push_back('/');
        folderHolds[index] = lowered.find(loweredWord) != std::string::npos;
        folderTails[index] = lowered.substr(lowered.size() - std::min(tailLength, lowered.size()));
    }
    char buffer[1024];
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::size_t folder = entries.folderIndex(index);
        if (!folderHolds[folder]
            && !tailAndNameHold(folderTails[folder], entries.name(index), loweredWord, buffer,
                sizeof buffer, lowered))
            continue;
        std::string path = entries.fullPath(index);
        if (!query.pathIsInQueryLocation(path))
            continue;
        // Only what is still there: a listing may be minutes old.
        if (!lister_->statItem(path))
            continue;
        SearchResult result;
        result.diskKey = std::string();
        result.path = std::move(path);
        result.isDirectory = entries.isDirectory(index);
        result.size = entries.fileSize(index);
        result.creationDate = entries.createTime(index);
        result.modDate = entries.modifyTime(index);
        result.lastAccessDate = entries.accessTime(index);
        result.maybeStale = false;
        results.push_back(std::move(result));
    }
}

void DiskCatalogDataEngine::searchFileIds(const DiskCatalogContentSet& set,
    std::string_view loweredWord, const QueryContainer& query, std::vector<SearchResult>& results)
{
    if (set.fileSystemItems.empty())
        return;
    const auto volume = lister_->volumeId(set.disk);
    if (!volume)
        return;
    for (const auto& [name, ids] : findfileSystemItems(set.fileSystemItems, loweredWord)) {
        for (const std::uint64_t id : ids) {
            // An id leads to the item wherever it was moved, under whatever name; the word
            // filter of the search drops it when the name no longer fits.
            auto path = lister_->pathOfFileId(*volume, id);
            if (!path || !query.pathIsInQueryLocation(*path))
                continue;
            const auto stat = lister_->statItem(*path);
            if (!stat)
                continue;
            results.push_back(resultOfStat(std::move(*path), *stat));
        }
    }
}

} // namespace trawler
