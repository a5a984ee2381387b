// Answering a name word from the catalog.
#include "Dragnet/engines/DiskCatalog.h"

#include "Dragnet/language/QueryContainer.h"
#include "Platform/foundation/AsciiCase.h"

#include <algorithm>
#include <thread>

namespace trawler {

namespace {
    char32_t decodeAt(std::string_view text, std::size_t& index)
    {
        const auto lead = static_cast<unsigned char>(text[index]);
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        if (length == 1 || index + length > text.size()) {
            ++index;
            return lead; // a stray byte stands for itself
        }
        char32_t point = lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[index + k]);
            if ((next & 0xc0) != 0x80) {
                ++index;
                return lead;
            }
            point = (point << 6) | (next & 0x3f);
        }
        index += length;
        return point;
    }

    void appendUtf8(std::string& out, char32_t point)
    {
        if (point < 0x80) {
            out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (point >> 6)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
        } else if (point < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (point >> 18)));
            out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
        }
    }

    // Appends `text` lower-cased character by character (the Unicode lower-case mapping, the
    // same in every locale). Allocates nothing once `out` has room; ASCII runs go in bulk.
    void appendLowered(std::string& out, std::string_view text)
    {
        const std::size_t start = out.size();
        out.resize(start + text.size());
        char* written = out.data() + start;
        std::size_t index = 0;
        for (; index < text.size(); ++index) {
            const char c = text[index];
            if (static_cast<unsigned char>(c) >= 0x80)
                break;
            written[index] = platform::asciiLower(c);
        }
        if (index == text.size())
            return;
        out.resize(start + index);
        while (index < text.size()) {
            const char32_t point = decodeAt(text, index);
            if (point < 0x80)
                out.push_back(platform::asciiLower(static_cast<char>(point)));
            else
                appendUtf8(out, QChar::toLower(point));
        }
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

std::unordered_map<std::string, std::vector<std::uint64_t>> DiskCatalog::findfileSystemItems(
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

// What a search reuses from record to record, so that records cost no allocations.
struct DiskCatalog::SearchScratch {
    std::vector<char> folderHolds;
    std::vector<std::string> folderTails;
    std::string lowered;
    // Per result: whether it came from a whole entry and must still be checked on disk.
    std::vector<char> unchecked;
};

void DiskCatalog::dropVanishedEntries(
    std::vector<SearchResult>& results, const std::vector<char>& unchecked)
{
    // Each check is a path look-up in the kernel; many of them are shared out over a few
    // threads, each taking every n-th result.
    constexpr std::size_t checksPerThread = 512;
    const std::size_t wanted = results.size() / checksPerThread;
    const std::size_t threads
        = std::min<std::size_t>({ wanted, std::thread::hardware_concurrency(), 4 });
    std::vector<char> exists(results.size(), 1);
    const auto check = [&](std::size_t first, std::size_t step) {
        for (std::size_t index = first; index < results.size(); index += step) {
            if (unchecked[index])
                exists[index] = lister_->statItem(results[index].path).has_value();
        }
    };
    if (threads <= 1) {
        check(0, 1);
    } else {
        std::vector<std::thread> helpers;
        for (std::size_t helper = 1; helper < threads; ++helper)
            helpers.emplace_back(check, helper, threads);
        check(0, threads);
        for (auto& helper : helpers)
            helper.join();
    }
    std::size_t kept = 0;
    for (std::size_t index = 0; index < results.size(); ++index) {
        if (!exists[index])
            continue;
        if (kept != index)
            results[kept] = std::move(results[index]);
        ++kept;
    }
    results.resize(kept);
}

std::vector<SearchResult> DiskCatalog::searchFor(const QString& word, const QueryContainer& query)
{
    std::vector<SearchResult> results;
    std::string loweredWord;
    const QByteArray utf8 = word.toUtf8();
    appendLowered(
        loweredWord, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    SearchScratch scratch;
    for (const DiskCatalogContentSet& set : contentSets_) {
        // The record's own folder first: a file-manager listing reaches into its subfolders,
        // which must not bring a folder outside the location in.
        if (!query.pathIsInQueryLocation(set.directoryPath))
            continue;
        searchWholeEntries(set, loweredWord, query, results, scratch);
        scratch.unchecked.resize(results.size(), 1);
        searchFileIds(set, loweredWord, query, results);
        scratch.unchecked.resize(results.size(), 0);
    }
    // Only what is still there: a listing may be minutes old.
    dropVanishedEntries(results, scratch.unchecked);
    return results;
}

void DiskCatalog::searchWholeEntries(const DiskCatalogContentSet& set, std::string_view loweredWord,
    const QueryContainer& query, std::vector<SearchResult>& results, SearchScratch& scratch)
{
    const DiskCatalogEntryList& entries = set.fsAttrs;
    if (entries.empty())
        return;
    // A full path is "folder/name": the word lies in the folder part, or it ends in the name
    // and may begin up to its length - 1 bytes before it. So each folder is lower-cased once,
    // and per entry only the name with that short tail in front of it.
    const auto& folders = entries.folders();
    const std::size_t tailLength = loweredWord.empty() ? 0 : loweredWord.size() - 1;
    std::string& lowered = scratch.lowered;
    scratch.folderHolds.resize(folders.size());
    if (scratch.folderTails.size() < folders.size())
        scratch.folderTails.resize(folders.size());
    for (std::size_t index = 0; index < folders.size(); ++index) {
        lowered.clear();
        appendLowered(lowered, folders[index]);
        lowered.push_back('/');
        scratch.folderHolds[index] = lowered.find(loweredWord) != std::string::npos;
        const std::size_t kept = std::min(tailLength, lowered.size());
        scratch.folderTails[index].assign(lowered, lowered.size() - kept, kept);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::size_t folder = entries.folderIndex(index);
        if (!scratch.folderHolds[folder]) {
            const std::string_view name = entries.name(index);
            const std::string& tail = scratch.folderTails[folder];
            if (tail.size() + name.size() < loweredWord.size())
                continue;
            lowered.assign(tail);
            appendLowered(lowered, name);
            if (lowered.find(loweredWord) == std::string::npos)
                continue;
        }
        std::string path = entries.fullPath(index);
        if (!query.pathIsInQueryLocation(path))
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

void DiskCatalog::searchFileIds(const DiskCatalogContentSet& set, std::string_view loweredWord,
    const QueryContainer& query, std::vector<SearchResult>& results)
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
