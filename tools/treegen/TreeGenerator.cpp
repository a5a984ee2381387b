/*
 * Plans a folder tree from a seed, then lists it or writes it to disk. make() spends the entry
 * budget breadth first and stores just the folders, with a count of files for each. forEachFile()
 * derives the files again from the tree seed and the folder's index, and both forEachEntry() and
 * write() go through it, so a listing and a written tree agree and threads can fill folders in any
 * order. The order of random draws is part of the result: an added or moved draw changes the tree.
 */
#include "TreeGenerator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace treegen {

namespace {

    // splitmix64: small, fast and fully specified, so a seed means the same tree everywhere
    // (the standard distributions are not portable across library versions).
    class Rng {
    public:
        explicit Rng(std::uint64_t seed)
            : state_(seed)
        {
        }
        std::uint64_t next()
        {
            std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }
        // Uniform enough in [lo, hi] for test data.
        std::uint64_t range(std::uint64_t lo, std::uint64_t hi)
        {
            // Needs lo <= hi and a span below 2^64: with hi == lo - 1, or with the full 64-bit
            // range, the divisor wraps to 0.
            return lo + next() % (hi - lo + 1);
        }
        // The top 53 bits become a fraction in [0, 1), so p = 0 never hits and p = 1 hits each
        // time.
        bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

    private:
        std::uint64_t state_;
    };

    // Derives a separate seed from a pair of numbers. With the tree seed as a, b = 0 gives the
    // stream of the plan and index + 1 that of one folder's files.
    std::uint64_t mix(std::uint64_t a, std::uint64_t b)
    {
        Rng r(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull));
        return r.next();
    }

    // Modification times spread over 2019-01-01 .. 2024-01-01.
    constexpr std::int64_t firstModTime = 1546300800;
    constexpr std::int64_t lastModTime = 1704067200;

    std::string asciiUpper(std::string s)
    {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    }

    std::string capitalised(std::string s)
    {
        if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
            s[0] = static_cast<char>(s[0] - 'a' + 'A');
        return s;
    }

    std::string makeStem(Rng& rng)
    {
        static const char* const separators[] = { "", "_", "-", " " };
        const auto& words = TreePlan::vocabulary();
        const unsigned count = static_cast<unsigned>(rng.range(1, 3));
        // Style 0 puts the words in capitals, 1 to 3 capitalise each word, 4 and 5 each but the
        // first, and 6 to 9 leave them alone. Style 4 with "_" turns "koba" and "tanri" into
        // "koba_Tanri".
        const unsigned style = static_cast<unsigned>(rng.range(0, 9));
        const char* separator = separators[rng.range(0, 3)];
        std::string stem;
        for (unsigned i = 0; i < count; ++i) {
            std::string word = words[rng.range(0, words.size() - 1)];
            if (style == 0)
                word = asciiUpper(word);
            else if (style <= 3 || (style <= 5 && i > 0))
                word = capitalised(word);
            if (i > 0)
                stem += separator;
            stem += word;
        }
        if (rng.chance(0.2)) {
            stem += (*separator ? separator : " ");
            stem += std::to_string(rng.range(1, 999));
        }
        return stem;
    }

    // Makes `name` unique within a folder by appending " 2", " 3", ...
    std::string unique(
        std::string name, const std::string& extension, std::unordered_set<std::string>& used)
    {
        std::string candidate = extension.empty() ? name : name + "." + extension;
        // The insert both tests and reserves the name. The number goes on the original name,
        // before the extension, so repeats of "a.txt" give "a 2.txt" and "a 3.txt", not "a 2
        // 3.txt".
        for (unsigned n = 2; !used.insert(candidate).second; ++n)
            candidate = name + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension);
        return candidate;
    }

    // An empty folder path stands for the root, whose entries must not get a leading slash.
    std::string joinPath(const std::string& folder, const std::string& name)
    {
        return folder.empty() ? name : folder + "/" + name;
    }

    bool writeAll(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            // write() may take fewer bytes than asked, so the loop moves on by what was taken. An
            // interrupted call is repeated.
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string content(std::uint64_t seed, std::size_t size)
    {
        Rng rng(seed);
        const auto& words = TreePlan::vocabulary();
        std::string text;
        text.reserve(size + 16);
        while (text.size() < size) {
            text += words[rng.range(0, words.size() - 1)];
            text += rng.chance(0.1) ? '\n' : ' ';
        }
        text.resize(size);
        return text;
    }

} // namespace

// Built on the first call. The language lets one thread build the list while others wait, which
// matters because write()'s workers can arrive together.
const std::vector<std::string>& TreePlan::vocabulary()
{
    static const std::vector<std::string> words = [] {
        static const char* const syllables[]
            = { "ba", "ko", "ri", "tan", "mel", "so", "vor", "di", "lu", "pen", "ga", "shi", "mo",
                  "ter", "za", "fi", "nu", "plex", "ro", "cha", "dul", "ve", "qua", "bri", "sto",
                  "ne", "hol", "ja", "wen", "ix", "or", "ul", "ka", "lin", "mar", "po", "sef",
                  "tro", "ym", "gor", "el", "fa", "dre", "kin", "bal", "nor", "zu", "ap" };
        constexpr std::size_t syllableCount = sizeof(syllables) / sizeof(syllables[0]);
        // A fixed seed of its own keeps the words the same whatever seed the tree has.
        Rng rng(20240611);
        std::vector<std::string> list;
        std::unordered_set<std::string> seen;
        while (list.size() < 240) {
            std::string word;
            const auto parts = rng.range(2, 3);
            for (std::uint64_t i = 0; i < parts; ++i)
                word += syllables[rng.range(0, syllableCount - 1)];
            if (seen.insert(word).second)
                list.push_back(word);
        }
        for (const char* word :
            { "café", "naïve", "über", "smörgås", "résumé", "日本語", "данные", "façade" })
            list.push_back(word);
        return list;
    }();
    return words;
}

const std::vector<std::string>& TreePlan::extensions()
{
    static const std::vector<std::string> list = { "txt", "md", "pdf", "jpg", "png", "c", "h",
        "cpp", "py", "js", "html", "json", "mp3", "mov", "zip", "log" };
    return list;
}

// Takes folders from a queue: each gets its files, then as many subfolders as depth and budget
// allow, and these join the queue. A file or folder takes one off `remaining`, so the loop ends
// with exactly options.entries planned.
TreePlan TreePlan::make(const TreeOptions& options)
{
    TreePlan plan;
    plan.options_ = options;
    const unsigned minFiles = std::max(1u, options.minFiles);
    const unsigned maxFiles = std::max(minFiles, options.maxFiles);
    const std::uint64_t meanCost = (minFiles + maxFiles) / 2 + 1;
    // Branching that reaches about entries / meanCost folders by the deepest level that may
    // hold folders (the root starts with about six).
    const double wantedFolders
        = static_cast<double>(options.entries) / static_cast<double>(meanCost);
    const double levels = options.maxDepth > 2 ? options.maxDepth - 2.0 : 1.0;
    // With the default options a folder costs 45 / 2 + 1 = 23 entries, so 10000 entries want about
    // 435 folders, or 72 for each of the root's six. Ten levels then need a branching of about
    // 1.53, the tenth root of 72.
    const double branching = std::pow(std::max(wantedFolders / 6.0, 1.0), 1.0 / levels);
    // Counts are drawn evenly from 0 to this limit, so it is about twice the wanted average: 2 *
    // 1.53 + 0.5 = 3.56, cut to 3.
    const auto maxSubfolders
        = static_cast<std::uint64_t>(std::clamp(2.0 * branching + 0.5, 2.0, 40.0));

    Rng rng(mix(options.seed, 0));
    plan.folders_.push_back(Folder {});
    // Runs parallel to plan.folders_: element i holds the names already taken in folder i.
    std::vector<std::unordered_set<std::string>> usedNames(1);
    std::deque<std::uint32_t> queue { 0 };
    std::uint64_t remaining = options.entries;
    std::uint32_t lastFilled = 0;

    // Call only while remaining > 0, as the unsigned count would wrap below zero.
    auto addFolder = [&](std::uint32_t parent) {
        const auto index = static_cast<std::uint32_t>(plan.folders_.size());
        Folder folder;
        folder.parent = parent;
        folder.depth = plan.folders_[parent].depth + 1;
        folder.relativePath = joinPath(
            plan.folders_[parent].relativePath, unique(makeStem(rng), "", usedNames[parent]));
        plan.folders_[parent].children.push_back(index);
        plan.folders_.push_back(std::move(folder));
        usedNames.emplace_back();
        queue.push_back(index);
        --remaining;
    };

    while (remaining > 0) {
        if (queue.empty()) {
            // Every planned folder is full: hang one more below a random folder that may nest,
            // so the rest of the budget spreads out instead of piling into one folder.
            if (options.maxDepth <= 1) {
                plan.folders_[lastFilled].fileCount += static_cast<unsigned>(remaining);
                remaining = 0;
                break;
            }
            // The root is the fallback when 16 tries find no match. The test leaves the new folder
            // room for subfolders of its own: with maxDepth 12 the parent lies at depth 9 or less,
            // the new folder at 10 or less.
            std::uint32_t parent = 0;
            for (int attempt = 0; attempt < 16; ++attempt) {
                const auto candidate
                    = static_cast<std::uint32_t>(rng.range(0, plan.folders_.size() - 1));
                if (plan.folders_[candidate].depth + 2 < options.maxDepth) {
                    parent = candidate;
                    break;
                }
            }
            addFolder(parent);
            continue;
        }
        const std::uint32_t index = queue.front();
        queue.pop_front();
        lastFilled = index;
        // This reference is valid only until addFolder() grows the vector, so it must not be used
        // after the depth check below.
        Folder& folder = plan.folders_[index];
        const auto files = std::min<std::uint64_t>(rng.range(minFiles, maxFiles), remaining);
        folder.fileCount = static_cast<unsigned>(files);
        remaining -= files;
        // A folder at depth d holds files at depth d + 1, which must not pass the limit.
        if (folder.depth + 1 >= options.maxDepth)
            continue;
        // The loop below lowers this count to fit the budget: with a mean cost of 23, 3 folders
        // waiting and 2 wanted here, more than 5 * 23 = 115 entries must remain.
        std::uint64_t subfolders = index == 0 ? rng.range(4, 8) : rng.range(0, maxSubfolders);
        // Keep enough budget for the folders already waiting, so few end up empty.
        while (subfolders > 0 && remaining <= (queue.size() + subfolders) * meanCost)
            --subfolders;
        if (index == 0 && subfolders == 0 && remaining > 0)
            subfolders = 1;
        for (std::uint64_t i = 0; i < subfolders && remaining > 0; ++i)
            addFolder(index);
    }
    plan.entries_ = options.entries;
    // Files lie one level below their folder; a folder without files counts with its own depth.
    for (const Folder& folder : plan.folders_)
        plan.deepest_ = std::max(plan.deepest_, folder.depth + (folder.fileCount > 0 ? 1 : 0));
    return plan;
}

// Repeated or parallel calls give the same files, since the random stream starts afresh for the
// folder. The entry handed to `visit` is reused for the next file, so a visitor must copy what it
// keeps.
void TreePlan::forEachFile(std::uint32_t index,
    const std::function<void(const PlannedEntry&, std::uint64_t contentSeed)>& visit) const
{
    const Folder& folder = folders_[index];
    if (folder.fileCount == 0)
        return;
    Rng rng(mix(options_.seed, index + 1));
    std::unordered_set<std::string> used;
    // Subfolder names are reserved first, so no file can take one. For a child of the root rfind()
    // gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    for (std::uint32_t child : folder.children) {
        const std::string& path = folders_[child].relativePath;
        used.insert(path.substr(path.rfind('/') + 1));
    }
    const auto& exts = extensions();
    PlannedEntry entry;
    entry.depth = folder.depth + 1;
    for (unsigned i = 0; i < folder.fileCount; ++i) {
        std::string stem = makeStem(rng);
        const std::string& extension = exts[rng.range(0, exts.size() - 1)];
        entry.name = unique(std::move(stem), extension, used);
        entry.relativePath = joinPath(folder.relativePath, entry.name);
        entry.size = rng.chance(options_.nonEmptyFraction) ? rng.range(1, 4096) : 0;
        entry.modTime = static_cast<std::int64_t>(rng.range(
            static_cast<std::uint64_t>(firstModTime), static_cast<std::uint64_t>(lastModTime)));
        // The content seed is drawn even for empty files and for visitors that ignore it, so
        // listing and writing see the same stream.
        visit(entry, rng.next());
    }
}

void TreePlan::forEachEntry(const std::function<void(const PlannedEntry&)>& visit) const
{
    PlannedEntry entry;
    entry.isDirectory = true;
    for (std::size_t i = 1; i < folders_.size(); ++i) {
        entry.relativePath = folders_[i].relativePath;
        entry.name = entry.relativePath.substr(entry.relativePath.rfind('/') + 1);
        entry.depth = folders_[i].depth;
        visit(entry);
    }
    for (std::size_t i = 0; i < folders_.size(); ++i)
        forEachFile(static_cast<std::uint32_t>(i),
            [&](const PlannedEntry& file, std::uint64_t) { visit(file); });
}

// Makes the folders on the calling thread, then lets workers fill them. A failed folder ends the
// call here, while a failed file is noted and the others are still tried, so false can leave a
// partly written tree.
bool TreePlan::write(const std::string& root, std::string* error, unsigned threads) const
{
    std::mutex errorLock;
    std::string firstError;
    auto fail = [&](const std::string& what, const std::string& path) {
        const std::string text = what + " " + path + ": " + std::strerror(errno);
        std::lock_guard guard(errorLock);
        // Later messages are dropped. An empty string also means success at the end.
        if (firstError.empty())
            firstError = text;
    };

    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        fail("cannot make", root);
        if (error)
            *error = firstError;
        return false;
    }
    // Parents come before their children in the plan, so one pass makes every folder.
    for (std::size_t i = 1; i < folders_.size(); ++i) {
        const std::string path = root + "/" + folders_[i].relativePath;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            fail("cannot make", path);
            if (error)
                *error = firstError;
            return false;
        }
    }

    // Each index is handed out once, so a folder has a single worker and needs no lock.
    std::atomic<std::size_t> nextFolder { 0 };
    auto worker = [&] {
        for (std::size_t i = nextFolder++; i < folders_.size(); i = nextFolder++) {
            const std::string folderPath
                = folders_[i].relativePath.empty() ? root : root + "/" + folders_[i].relativePath;
            const int dirFd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd < 0) {
                fail("cannot open", folderPath);
                continue;
            }
            forEachFile(static_cast<std::uint32_t>(i),
                [&](const PlannedEntry& file, std::uint64_t contentSeed) {
                    // The name is resolved against the open folder, so the full path is not walked
                    // for each file. O_TRUNC replaces what an earlier run left, and O_NOFOLLOW
                    // makes a symbolic link of that name an error.
                    const int fd = ::openat(dirFd, file.name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
                    if (fd < 0) {
                        fail("cannot make", root + "/" + file.relativePath);
                        return;
                    }
                    if (file.size > 0) {
                        const std::string bytes = content(contentSeed, file.size);
                        if (!writeAll(fd, bytes.data(), bytes.size()))
                            fail("cannot write", root + "/" + file.relativePath);
                    }
                    // Set after the content, because writing moves the modification time to the
                    // present.
                    const timespec times[2] = { { file.modTime, 0 }, { file.modTime, 0 } };
                    ::futimens(fd, times);
                    ::close(fd);
                });
            ::close(dirFd);
        }
    };
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    // The workers hold references to locals, so they must end before the return. After the joins
    // firstError can be read without the lock.
    for (auto& thread : pool)
        thread.join();
    if (error)
        *error = firstError;
    return firstError.empty();
}

} // namespace treegen
