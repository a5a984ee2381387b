/*
 * Answers from the shared MIME database's files which type a file's leading bytes point to, and
 * whether a name could match a glob that needs no dot. load() gathers the glob lists of all
 * folders, but reads the binary magic only when there is a single cache. Two flags record which
 * half was read in full; without it typeForData gives nothing and nameMayHaveGlob says yes,
 * leaving the question open. current() shares one table and reads a new one when the state of the
 * files has changed. Offsets found in the cache go through CacheReader, which checks them against
 * the file's size.
 */
#include "Platform/metadata/MimeKindTable.h"

#include "Platform/foundation/AsciiCase.h"

#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

    std::optional<std::string> readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return std::move(text).str();
    }

    // The binary cache, read as the database reads it: big-endian numbers at offsets that must
    // lie inside the file.
    class CacheReader {
    public:
        explicit CacheReader(std::string_view bytes)
            : bytes_(bytes)
        {
        }
        bool fits(std::uint64_t offset, std::uint64_t length) const
        {
            // Subtracting after the first test avoids the wrap that offset + length could have. In
            // a file of 100 bytes, offset 96 with length 4 fits; 97 with 4 does not, as only 3
            // bytes are left.
            return offset <= bytes_.size() && length <= bytes_.size() - offset;
        }
        std::optional<std::uint32_t> number(std::uint64_t offset) const
        {
            if (!fits(offset, 4))
                return std::nullopt;
            const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + offset);
            // The bytes 00 01 00 02 give 0x00010002. Each byte is widened before the shift, since
            // a promoted int has no room for a first byte of 0x80 or more shifted by 24.
            return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8
                | std::uint32_t(p[3]);
        }
        std::optional<std::string> text(std::uint64_t offset) const
        {
            if (!fits(offset, 1))
                return std::nullopt;
            const std::size_t end = bytes_.find('\0', offset);
            if (end == std::string_view::npos)
                return std::nullopt;
            return std::string(bytes_.substr(offset, end - offset));
        }
        std::optional<std::string> bytes(std::uint64_t offset, std::uint64_t length) const
        {
            if (!fits(offset, length))
                return std::nullopt;
            return std::string(bytes_.substr(offset, length));
        }

    private:
        std::string_view bytes_;
    };

    constexpr std::uint32_t magicListOffsetPosition = 24;
    constexpr std::uint32_t matchSize = 16;
    constexpr std::uint32_t matchletSize = 32;
    // No rule of a sane database nests deeper; a cycle in a broken file must not recurse for ever.
    constexpr int deepestNesting = 64;

    template <class Matchlet>
    bool readMatchlets(const CacheReader& cache, std::uint32_t count, std::uint32_t first,
        int depth, std::vector<Matchlet>& into)
    {
        // The whole array is checked before the reserve below, so a damaged count cannot ask for
        // more entries than the file has room for: 3200 bytes admit at most 100.
        if (depth > deepestNesting || !cache.fits(first, std::uint64_t(count) * matchletSize))
            return false;
        into.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t at = first + std::uint64_t(i) * matchletSize;
            const auto start = cache.number(at);
            const auto range = cache.number(at + 4);
            const auto valueLength = cache.number(at + 12);
            const auto valueOffset = cache.number(at + 16);
            const auto maskOffset = cache.number(at + 20);
            const auto children = cache.number(at + 24);
            const auto firstChild = cache.number(at + 28);
            if (!start || !range || !valueLength || !valueOffset || !maskOffset || !children
                || !firstChild)
                return false;
            Matchlet matchlet;
            matchlet.rangeStart = *start;
            matchlet.rangeLength = *range;
            const auto value = cache.bytes(*valueOffset, *valueLength);
            if (!value)
                return false;
            matchlet.value = *value;
            // An offset of 0 means that there is no mask; otherwise the mask has the value's
            // length, which matchesAt relies on when it indexes both together.
            if (*maskOffset != 0) {
                const auto mask = cache.bytes(*maskOffset, *valueLength);
                if (!mask)
                    return false;
                matchlet.mask = *mask;
            }
            if (*children > 0
                && !readMatchlets(cache, *children, *firstChild, depth + 1, matchlet.children))
                return false;
            into.push_back(std::move(matchlet));
        }
        return true;
    }

    // The database's test for text where no magic matched: a byte-order mark of UTF-16, or no
    // control character but tab, line feed and carriage return in the first 128 bytes.
    bool looksLikeText(std::string_view data)
    {
        // Tested first because UTF-16 writes ASCII letters with a zero byte, which the loop below
        // would reject.
        if (data.starts_with("\xFE\xFF") || data.starts_with("\xFF\xFE"))
            return true;
        for (const char c : data.substr(0, 128)) {
            // Bytes of 128 and more pass, so UTF-8 counts as text; without the cast they would be
            // negative where char is signed, and so fall below 32.
            if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r')
                return false;
        }
        return true;
    }

    // Whether a glob pattern needs a "." in the name it matches (a "." outside brackets).
    bool needsDot(std::string_view pattern)
    {
        // "*.txt" needs a dot and "makefile" does not; "[.]x" counts as not needing one, because a
        // dot inside a set is not looked at.
        bool inBrackets = false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const char c = pattern[i];
            if (inBrackets) {
                if (c == ']')
                    inBrackets = false;
            } else if (c == '[') {
                inBrackets = true;
                // A "]" right after "[" or "[!" belongs to the set.
                if (i + 1 < pattern.size() && pattern[i + 1] == '!')
                    ++i;
                if (i + 1 < pattern.size() && pattern[i + 1] == ']')
                    ++i;
            } else if (c == '.') {
                return true;
            }
        }
        return false;
    }

    bool isLiteral(std::string_view pattern)
    {
        // The backslash counts as well, since fnmatch takes it as an escape: comparing such a
        // pattern as plain text would miss the names it stands for.
        return pattern.find_first_of("*?[\\") == std::string_view::npos;
    }

} // namespace

namespace {
    std::vector<std::string> databaseFolders()
    {
        std::vector<std::string> folders;
        for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                 QStringLiteral("mime"), QStandardPaths::LocateDirectory))
            folders.push_back(folder.toStdString());
        return folders;
    }

    // What tells one state of the database's files from another: their folders, and each
    // file's identity, size and time of change.
    std::string stateOf(const std::vector<std::string>& folders)
    {
        std::string state;
        for (const std::string& folder : folders) {
            state += folder;
            for (const char* file : { "/mime.cache", "/globs2", "/packages" }) {
                struct stat info { };
                if (::stat((folder + file).c_str(), &info) != 0)
                    continue;
                state += ':' + std::to_string(info.st_ino) + ',' + std::to_string(info.st_size)
                    + ',' + std::to_string(info.st_mtim.tv_sec) + '.'
                    + std::to_string(info.st_mtim.tv_nsec);
            }
            state += '\n';
        }
        return state;
    }
}

std::shared_ptr<const MimeKindTable> MimeKindTable::load() { return load(databaseFolders()); }

std::shared_ptr<const MimeKindTable> MimeKindTable::current()
{
    static std::mutex mutex;
    static std::string readState;
    static std::shared_ptr<const MimeKindTable> read;
    const std::vector<std::string> folders = databaseFolders();
    // Taken before the files are read: if they change during the load, the next call sees another
    // state and reads again.
    const std::string state = stateOf(folders);
    // Held through the load, so that concurrent callers wait for one read instead of each doing
    // their own. Whoever still holds the former table keeps it, as only the shared pointer is
    // replaced.
    std::lock_guard lock(mutex);
    if (!read || state != readState) {
        read = load(folders);
        readState = state;
    }
    return read;
}

std::shared_ptr<const MimeKindTable> MimeKindTable::load(
    const std::vector<std::string>& mimeFolders)
{
    auto table = std::make_shared<MimeKindTable>();
    // Magic spread over several folders is weighed by the database across them: only a single
    // cache is answered from here.
    std::vector<std::string> caches;
    bool globsRead = !mimeFolders.empty();
    for (const std::string& folder : mimeFolders) {
        std::error_code ignored;
        const std::string cache = folder + "/mime.cache";
        if (!std::filesystem::exists(cache, ignored)
            && !std::filesystem::exists(folder + "/packages", ignored))
            continue;
        // A folder with packages but no cache file is listed too. Alone, it makes readCache fail;
        // beside another, it raises the count to 2. Either way the magic stays unused.
        caches.push_back(cache);
        // The read stands on the left of the && so that a failure in one folder does not skip the
        // lists of the next.
        globsRead = table->readGlobs(folder + "/globs2") && globsRead;
    }
    table->hasGlobs_ = globsRead && !caches.empty();
    if (caches.size() == 1)
        table->hasMagic_ = table->readCache(caches.front());
    // readCache may have stored some types before it failed, and a partial list must not stay
    // behind.
    if (!table->hasMagic_)
        table->magic_.clear();
    return table;
}

bool MimeKindTable::readCache(const std::string& path)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return false;
    const CacheReader cache(*bytes);
    const auto major = cache.number(0);
    if (!major || (*major >> 16) != 1)
        return false;
    const auto listOffset = cache.number(magicListOffsetPosition);
    if (!listOffset)
        return false;
    const auto count = cache.number(*listOffset);
    // Widened before the 8 is added: in 32 bits an offset of 0xFFFFFFFF would wrap to 7 and pass
    // as a place inside the file.
    const auto first = cache.number(std::uint64_t(*listOffset) + 8);
    if (!count || !first || !cache.fits(*first, std::uint64_t(*count) * matchSize))
        return false;
    magic_.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint64_t at = *first + std::uint64_t(i) * matchSize;
        const auto typeOffset = cache.number(at + 4);
        const auto matchlets = cache.number(at + 8);
        const auto firstMatchlet = cache.number(at + 12);
        if (!typeOffset || !matchlets || !firstMatchlet)
            return false;
        const auto type = cache.text(*typeOffset);
        if (!type)
            return false;
        Match match { *type, {} };
        if (!readMatchlets(cache, *matchlets, *firstMatchlet, 0, match.matchlets))
            return false;
        magic_.push_back(std::move(match));
    }
    return true;
}

bool MimeKindTable::readGlobs(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        // weight:type:pattern[:flags[:...]]
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        // From "50:text/x-makefile:makefile" the pattern is "makefile". Fields after it, such as
        // flags, are cut off, so a pattern marked case-sensitive is compared without case as well,
        // which can only add a yes.
        std::string pattern = line.substr(second + 1);
        pattern = pattern.substr(0, pattern.find(':'));
        if (pattern.empty() || needsDot(pattern))
            continue;
        if (isLiteral(pattern))
            dotlessLiterals_.push_back(asciiLowered(pattern));
        else
            dotlessPatterns_.push_back(std::move(pattern));
    }
    // The binary search in nameMayHaveGlob needs this order; the list grows with each folder, so
    // all of it is sorted again.
    std::sort(dotlessLiterals_.begin(), dotlessLiterals_.end());
    return true;
}

bool MimeKindTable::nameMayHaveGlob(std::string_view name) const
{
    // True means only that a glob may fit; false rules out the dotless globs. Patterns that need a
    // dot were dropped by readGlobs and have no part in the answer.
    if (!hasGlobs_)
        return true;
    const std::string lowered = asciiLowered(name);
    if (std::binary_search(dotlessLiterals_.begin(), dotlessLiterals_.end(), lowered))
        return true;
    // Non-ASCII letters fold differently here and in the database: such a name is asked for.
    if (std::any_of(
            name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return true;
    const std::string text(name);
    return std::any_of(
        dotlessPatterns_.begin(), dotlessPatterns_.end(), [&](const std::string& pattern) {
            return ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
        });
}

bool MimeKindTable::matchesAt(const Matchlet& matchlet, std::string_view data)
{
    // The value at any offset from the start of the range to its end, all of it inside the data.
    const std::size_t length = matchlet.value.size();
    // The order of the tests keeps the subtraction from wrapping and substr below from throwing. A
    // range of length 0 has no offset to try.
    if (matchlet.rangeStart > data.size() || length > data.size() - matchlet.rangeStart
        || matchlet.rangeLength == 0)
        return false;
    if (length == 0)
        return true;
    // A range of 5 offsets and a value of 4 bytes reach over 5 + 4 - 1 = 8 bytes, so the last try
    // starts at offset 4 and ends with the window. substr shortens the window when the data ends
    // sooner.
    const std::uint64_t reach = std::uint64_t(matchlet.rangeLength) + length - 1;
    const std::string_view window = data.substr(matchlet.rangeStart, reach);
    if (matchlet.mask.empty())
        return ::memmem(window.data(), window.size(), matchlet.value.data(), length) != nullptr;
    for (std::size_t offset = 0; offset + length <= window.size(); ++offset) {
        bool equal = true;
        // Both sides are masked: with the mask 0xF0, a value of 0x4A also matches the byte 0x4F.
        for (std::size_t i = 0; i < length && equal; ++i)
            equal
                = (window[offset + i] & matchlet.mask[i]) == (matchlet.value[i] & matchlet.mask[i]);
        if (equal)
            return true;
    }
    return false;
}

bool MimeKindTable::matches(const std::vector<Matchlet>& matchlets, std::string_view data)
{
    // Any one of the rules, and then any one of its sub-rules when it has some.
    return std::any_of(matchlets.begin(), matchlets.end(), [&](const Matchlet& matchlet) {
        // Rule A with sub-rules B and C holds for A and (B or C). The sub-rules get the same data,
        // so their ranges count from its start, not from where A matched.
        return matchesAt(matchlet, data)
            && (matchlet.children.empty() || matches(matchlet.children, data));
    });
}

// The view points into the table or at a literal, so the table has to live as long as the type is
// in use. Where several types match, the first in the cache's order wins.
std::optional<std::string_view> MimeKindTable::typeForData(std::string_view head) const
{
    if (!hasMagic_)
        return std::nullopt;
    if (head.empty())
        return std::string_view("application/x-zerosize");
    for (const Match& match : magic_) {
        if (matches(match.matchlets, head))
            return std::string_view(match.type);
    }
    return looksLikeText(head) ? std::string_view("text/plain")
                               : std::string_view("application/octet-stream");
}

} // namespace platform
