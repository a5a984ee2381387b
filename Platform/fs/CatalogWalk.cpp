#include "Platform/fs/CatalogWalk.h"

#include "Platform/dispatch/BackgroundPriority.h"

#include "Platform/foundation/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>

namespace platform {

namespace {

    bool isAscii(std::string_view text)
    {
        return std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Whether `name` holds `word` (ASCII, lower case), ASCII letters compared without case.
    // Also tells whether the name has any byte outside ASCII.
    bool asciiContains(const char* name, const std::string& word, bool exact, bool& nonAscii)
    {
        char lowered[256];
        unsigned char high = 0;
        std::size_t length = 0;
        for (; name[length] && length < sizeof lowered; ++length) {
            high |= static_cast<unsigned char>(name[length]);
            lowered[length] = asciiLower(name[length]);
        }
        if (name[length]) { // longer than any file name the kernel allows
            std::string all(name);
            std::transform(
                all.begin(), all.end(), all.begin(), [](char c) { return asciiLower(c); });
            nonAscii = !isAscii(all);
            return exact ? all == word : all.find(word) != std::string::npos;
        }
        nonAscii = high & 0x80;
        if (exact)
            return length == word.size() && std::memcmp(lowered, word.data(), length) == 0;
        return ::memmem(lowered, length, word.data(), word.size()) != nullptr;
    }

    // The only characters whose case folding is ASCII: KELVIN SIGN (to "k") and LATIN SMALL
    // LETTER LONG S (to "s"). A name outside ASCII without either cannot hold an ASCII word in
    // any case, so it needs no Unicode comparison.
    bool mayFoldToAscii(const char* name)
    {
        return std::strstr(name, "\xE2\x84\xAA") || std::strstr(name, "\xC5\xBF");
    }

    // Times compared with a bound in whole seconds: [lower, upper] with upper meaning upper.000.
    bool within(const timespec& time, std::int64_t lower, std::int64_t upper)
    {
        if (time.tv_sec < lower)
            return false;
        return time.tv_sec < upper || (time.tv_sec == upper && time.tv_nsec == 0);
    }

    // Walkers keep a folder's descriptor open while its subfolders wait, so they can be opened
    // relative to it; past this many open folders they are opened by their full path instead.
    constexpr int openHandleLimit = 256;

    constexpr std::size_t listingBufferSize = 65536;

    FsId volumeOf(dev_t device)
    {
        FsId id;
        id.val[0] = static_cast<std::int32_t>(major(device));
        id.val[1] = static_cast<std::int32_t>(minor(device));
        return id;
    }

} // namespace

std::atomic<std::uint64_t> CatalogWalk::statxCalls_ { 0 };

CatalogFilter::CatalogFilter(const CatalogSearchBlock& block, std::uint32_t options)
    : criterion_(block.criterion)
    , partialNames_(options & catalogSearchMatchPartialNames)
    , matchDirectories_((options & catalogSearchMatchDirectories)
          && block.criterion != CatalogCriterion::dataLength)
    , matchFiles_(options & catalogSearchMatchFiles)
    , lower_(block.lowerBound)
    , upper_(block.upperBound)
{
    if (criterion_ != CatalogCriterion::name)
        return;
    // Names are compared in composed form: files copied from other systems are often named
    // with decomposed accents, typed words with composed ones.
    word_ = QString::fromUtf8(block.nameWord.data(), static_cast<qsizetype>(block.nameWord.size()))
                .normalized(QString::NormalizationForm_C);
    everyName_ = partialNames_ && word_.isEmpty();
    // A word whose case folding is ASCII can be found in ASCII names byte by byte; any other word
    // cannot occur in a pure ASCII name at all.
    const QString folded = word_.toCaseFolded();
    const QByteArray foldedUtf8 = folded.toUtf8();
    asciiPathUsable_ = isAscii(std::string_view(foldedUtf8.constData(), foldedUtf8.size()));
    if (asciiPathUsable_) {
        asciiWord_.assign(foldedUtf8.constData(), static_cast<std::size_t>(foldedUtf8.size()));
        for (char& c : asciiWord_)
            c = asciiLower(c);
    }
}

bool CatalogFilter::nameMatches(const char* name) const
{
    if (criterion_ != CatalogCriterion::name || everyName_)
        return true;
    bool nonAscii = false;
    if (asciiPathUsable_) {
        if (asciiContains(name, asciiWord_, !partialNames_, nonAscii))
            return true;
        if (!nonAscii || !mayFoldToAscii(name))
            return false;
    } else if (isAscii(name)) {
        return false;
    }
    // Names outside ASCII: compare by Unicode case folding.
    const QString text = QString::fromUtf8(name).normalized(QString::NormalizationForm_C);
    return partialNames_ ? text.contains(word_, Qt::CaseInsensitive)
                         : text.compare(word_, Qt::CaseInsensitive) == 0;
}

bool CatalogFilter::readsAttributes() const
{
    return criterion_ != CatalogCriterion::none && criterion_ != CatalogCriterion::name;
}

bool CatalogFilter::attributesMatch(const EntryStat& entry) const
{
    switch (criterion_) {
    case CatalogCriterion::none:
    case CatalogCriterion::name:
        return true;
    case CatalogCriterion::modificationTime:
        return within(entry.modifyTime, lower_, upper_);
    case CatalogCriterion::creationTime:
        return within(entry.createTime, lower_, upper_);
    case CatalogCriterion::dataLength:
        return entry.kind == EntryKind::file && static_cast<std::int64_t>(entry.size) >= lower_
            && static_cast<std::int64_t>(entry.size) <= upper_;
    }
    return false;
}

// An open folder shared by the subfolders that still wait to be opened relative to it.
class CatalogWalk::Handle {
public:
    Handle(int parentFd, const char* name, std::atomic<int>& counter)
        : stream_(parentFd, name)
        , counter_(counter)
    {
        ++counter_;
    }
    Handle(const char* rootPath, std::atomic<int>& counter)
        : stream_(rootPath)
        , counter_(counter)
    {
        ++counter_;
    }
    ~Handle() { --counter_; }
    DirectoryStream& stream() { return stream_; }

private:
    DirectoryStream stream_;
    std::atomic<int>& counter_;
};

struct CatalogWalk::Scratch {
    std::unique_ptr<char[]> buffer { new char[listingBufferSize] };
    std::vector<Folder> children;
    std::vector<CatalogMatch> matches;
    std::vector<CatalogFolderError> errors;
    std::uint64_t statxCalls = 0;
};

CatalogWalk::CatalogWalk(std::string rootPath, dev_t device, CatalogFilter filter,
    std::unordered_set<std::string> mountPointsBelow, bool knowsMounts, unsigned threads,
    std::size_t queueLimit, bool readAttributes)
    : rootPath_(std::move(rootPath))
    , device_(device)
    , volume_(volumeOf(device))
    , filter_(std::move(filter))
    , mountPointsBelow_(std::move(mountPointsBelow))
    , checkDevice_(!knowsMounts)
    , readAttributes_(readAttributes || filter_.readsAttributes())
    , queueLimit_(std::max<std::size_t>(queueLimit, 1))
{
    Folder first;
    first.opened = std::make_shared<Handle>(rootPath_.c_str(), openHandles_);
    first.path = rootPath_;
    pending_.push_back(std::move(first));
    threads = std::max(1u, threads);
    walkers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        walkers_.emplace_back([this] {
            // The walk is background work: the GUI thread comes first.
            lowerCurrentThreadPriority();
            work();
        });
    }
}

CatalogWalk::~CatalogWalk()
{
    {
        std::lock_guard guard(mutex_);
        cancelled_ = true;
    }
    workChanged_.notify_all();
    for (auto& walker : walkers_)
        walker.join();
}

void CatalogWalk::work()
{
    Scratch scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
        workChanged_.wait(lock, [&] {
            return cancelled_ || ended_ || (!pending_.empty() && queued_.size() < queueLimit_);
        });
        if (cancelled_ || ended_)
            break;
        Folder folder = std::move(pending_.back());
        pending_.pop_back();
        ++active_;
        lock.unlock();

        list(folder, scratch);
        folder = Folder {};
        statxCalls_.fetch_add(scratch.statxCalls, std::memory_order_relaxed);
        scratch.statxCalls = 0;

        lock.lock();
        --active_;
        const bool wasEmpty = queued_.empty();
        for (auto& match : scratch.matches)
            queued_.push_back(std::move(match));
        scratch.matches.clear();
        for (auto& error : scratch.errors)
            errors_.push_back(std::move(error));
        scratch.errors.clear();
        const std::size_t newFolders = scratch.children.size();
        for (auto& child : scratch.children)
            pending_.push_back(std::move(child));
        scratch.children.clear();
        if (pending_.empty() && active_ == 0)
            ended_ = true;
        if (ended_)
            workChanged_.notify_all();
        else if (newFolders > 1)
            workChanged_.notify_all();
        else if (newFolders == 1)
            workChanged_.notify_one();
        if (taking_ && (ended_ || (wasEmpty && !queued_.empty()) || queued_.size() >= takeWants_))
            matchesChanged_.notify_one();
    }
}

std::vector<CatalogFolderError> CatalogWalk::takeErrors()
{
    std::lock_guard guard(mutex_);
    return std::exchange(errors_, {});
}

std::shared_ptr<CatalogWalk::Handle> CatalogWalk::open(const Folder& folder, int& error)
{
    error = 0;
    if (folder.opened)
        return folder.opened;
    std::shared_ptr<Handle> handle;
    if (folder.parent) {
        const char* name = folder.path.c_str() + folder.path.rfind('/') + 1;
        handle = std::make_shared<Handle>(folder.parent->stream().fd(), name, openHandles_);
    } else {
        handle = std::make_shared<Handle>(AT_FDCWD, folder.path.c_str(), openHandles_);
    }
    if (!handle->stream().isOpen()) {
        error = handle->stream().openError();
        // Gone, or replaced by a file or a link, since its parent was listed: nothing is missed.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP)
            error = 0;
        return nullptr;
    }
    // Without a mount table, the device number is what keeps the walk on the root's volume.
    if (checkDevice_) {
        struct stat info { };
        if (::fstat(handle->stream().fd(), &info) != 0 || info.st_dev != device_)
            return nullptr;
    }
    return handle;
}

void CatalogWalk::list(Folder& folder, Scratch& scratch)
{
    int openError = 0;
    const std::shared_ptr<Handle> handle = open(folder, openError);
    folder.parent.reset();
    if (!handle) {
        if (openError != 0)
            scratch.errors.push_back({ folder.path, openError });
        return;
    }
    const int fd = handle->stream().fd();
    const std::string prefix = folder.path == "/" ? folder.path : folder.path + "/";
    const bool shareHandle = openHandles_.load(std::memory_order_relaxed) < openHandleLimit;
    const bool checkMounts = !mountPointsBelow_.empty();

    for (;;) {
        const ssize_t bytes = handle->stream().read(scratch.buffer.get(), listingBufferSize);
        if (bytes < 0 && errno != ENOENT)
            scratch.errors.push_back({ folder.path, errno }); // what was read is still used
        if (bytes <= 0)
            break; // the end, or a folder that went away or cannot be read further
        DirentCursor cursor(scratch.buffer.get(), static_cast<std::size_t>(bytes));
        while (cursor.next()) {
            const char* name = cursor.name();
            bool unknown = false;
            EntryKind kind = kindOfDirentType(cursor.type(), unknown);
            EntryStat entry;
            bool haveEntry = false;
            if (unknown) {
                ++scratch.statxCalls;
                if (!statEntry(fd, name, entry))
                    continue;
                kind = entry.kind;
                haveEntry = true;
            }
            if (kind == EntryKind::other)
                continue;
            const bool isDirectory = kind == EntryKind::directory;
            std::string childPath;
            if (isDirectory) {
                childPath = prefix + name;
                // Another file system's mount point: neither reported nor entered.
                if (checkMounts && mountPointsBelow_.count(childPath))
                    continue;
            }
            if (filter_.wantsKind(isDirectory) && filter_.nameMatches(name)) {
                if (!haveEntry && readAttributes_) {
                    ++scratch.statxCalls;
                    haveEntry = statEntry(fd, name, entry);
                }
                CatalogMatch match;
                if (haveEntry) {
                    // The entry may have vanished or changed its kind since it was listed.
                    if (entry.kind != kind || !filter_.attributesMatch(entry))
                        haveEntry = false;
                    match.totalSize = entry.size;
                    match.createTime = entry.createTime;
                    match.modifyTime = entry.modifyTime;
                    match.accessTime = entry.accessTime;
                    match.fileSystem = entry.fileSystem;
                    match.fileId = entry.inode;
                } else if (!readAttributes_) {
                    // Named and kind told by the listing: what it says is what is reported.
                    haveEntry = true;
                    match.hasAttributes = false;
                    match.fileSystem = volume_;
                    match.fileId = cursor.inode();
                }
                if (haveEntry) {
                    match.path = isDirectory ? childPath : prefix + name;
                    match.isDirectory = isDirectory;
                    scratch.matches.push_back(std::move(match));
                }
            }
            if (isDirectory) {
                Folder child;
                if (shareHandle)
                    child.parent = handle;
                child.path = std::move(childPath);
                scratch.children.push_back(std::move(child));
            }
        }
    }
}

bool CatalogWalk::take(
    std::vector<CatalogMatch>& out, std::size_t max, double timeLimit, double deliverAfter)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto limitAt = start
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(0.0, timeLimit)));
    const auto deliverAt = start
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(0.0, deliverAfter)));
    max = std::max<std::size_t>(max, 1);

    std::unique_lock lock(mutex_);
    taking_ = true;
    takeWants_ = max;
    if (queueLimit_ < 2 * max) {
        queueLimit_ = 2 * max;
        workChanged_.notify_all();
    }
    for (;;) {
        if (queued_.size() >= max || ended_)
            break;
        const auto now = Clock::now();
        if (now >= limitAt || (!queued_.empty() && now >= deliverAt))
            break;
        matchesChanged_.wait_until(lock, queued_.empty() ? limitAt : std::min(limitAt, deliverAt));
    }
    taking_ = false;
    out.clear();
    if (queued_.size() <= max) {
        out.swap(queued_);
    } else {
        out.assign(std::make_move_iterator(queued_.begin()),
            std::make_move_iterator(queued_.begin() + static_cast<std::ptrdiff_t>(max)));
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(max));
    }
    const bool done = ended_ && queued_.empty();
    lock.unlock();
    workChanged_.notify_all(); // there is room in the queue again
    return done;
}

} // namespace platform
