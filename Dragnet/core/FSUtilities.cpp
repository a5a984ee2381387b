/*
 * Answers questions about paths and volumes by combining string work with queries to the platform
 * layer. Volume questions go to the platform on each call, while package answers are kept per
 * extension in a map that is reached only through two small locked helpers. The hidden-or-package
 * walk fills that map, and `hasPackageExtension` relies on this by running the walk and then
 * reading the map again. Parts that cannot be read end in an empty or absent result.
 */
#include "Dragnet/core/FSUtilities.h"

#include "Dragnet/core/Utf8.h"
#include "Platform/fs/ExtendedAttributes.h"
#include "Platform/fs/FileSystemInfo.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace trawler {

namespace {
    // Holds the lock for one access of the package cache.
    class LockHeld {
    public:
        // Waiting here and signalling in the destructor releases the semaphore on every way out of
        // a scope, including an exception from the map. It is not recursive: taking it twice on
        // one thread would block forever.
        explicit LockHeld(platform::Semaphore& semaphore)
            : semaphore_(semaphore)
        {
            semaphore_.wait();
        }
        ~LockHeld() { semaphore_.signal(); }
        LockHeld(const LockHeld&) = delete;
        LockHeld& operator=(const LockHeld&) = delete;

    private:
        platform::Semaphore& semaphore_;
    };
    // "/" followed by the non-empty components of `path` joined by single "/".
    std::string joinedComponents(std::string_view path)
    {
        std::string joined;
        joined.reserve(path.size() + 1);
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '/')
                continue;
            const auto end = std::min(path.find('/', i), path.size());
            joined.push_back('/');
            joined.append(path.substr(i, end - i));
            // `i` stops on the slash and the loop's increment steps past it. "//a//b/" becomes
            // "/a/b", a relative "a/b" also gains a leading slash, and a path of slashes alone
            // gives "".
            i = end;
        }
        return joined;
    }
} // namespace

std::string_view pathExtension(std::string_view path)
{
    // The search for the dot is confined to the last component, so a dot in a folder name does not
    // count. "/x.d/a.tar.gz" gives "gz"; "/x/.profile", "/x/a." and "/x/a.app/" give "". The
    // result is a view into the caller's text and must not outlive it.
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

// A count of 1 makes the semaphore act as a mutex.
FSUtilities::FSUtilities()
    : lock(std::make_shared<platform::Semaphore>(1))
    , homeLibraryFolder(platform::volumeLayout()->userLibraryFolder().value_or(std::string()))
{
}

FSUtilities& FSUtilities::shared()
{
    // Never destroyed: threads still running while the process exits may reach it.
    static FSUtilities& instance = *new FSUtilities;
    return instance;
}

std::int64_t FSUtilities::scaledCapacity(std::int64_t bytes)
{
    // The limit of 1,025 leaves exactly 1,024 undivided: 1,048,576 becomes 1,024 and stays there,
    // while 1,049,600 becomes 1,025 and then 1. A disk of 500,000,000,000 bytes gives 476,837.
    // Changing the limit or the rounding would change the keys of existing volumes.
    for (int step = 0; step < 2 && bytes >= 1025; ++step)
        bytes /= 1024;
    return bytes;
}

std::string FSUtilities::diskKeyDateText(double secondsSince2001)
{
    char text[64];
    const auto [end, error]
        = std::to_chars(text, text + sizeof text, secondsSince2001, std::chars_format::fixed);
    // Fixed notation of a very large value can need more than the 64 characters; the conversion
    // then fails and a constant text is used.
    if (error != std::errc())
        return "0.0";
    std::string result(text, end);
    // A whole number is written without a point, so -63114076800 gets ".0" appended.
    if (result.find('.') == std::string::npos)
        result += ".0";
    return result;
}

// Each part is read in turn and the first failure gives "", so a partial key is never returned. An
// empty volume name is accepted, unlike an empty type name. A name of "Data", 500,000,000,000
// bytes, "apfs" and a date of 700000000.5 give "Data 476837 apfs 700000000.5".
std::string FSUtilities::keyForDisk(const std::string& url)
{
    const auto info = platform::fileSystemInfo();
    const auto typeName = info->fileSystemTypeName(url);
    if (!typeName || typeName->empty())
        return "";
    const auto name = info->volumeName(url);
    if (!name)
        return "";
    const auto volume = info->volumeRootPath(url);
    if (!volume)
        return "";
    std::optional<double> created;
    // A false return means the read failed; a successful read that leaves `created` empty means
    // the volume has no date, and `distantPast` stands in below.
    if (!info->volumeCreationDate(*volume, created))
        return "";
    const auto capacity = info->volumeTotalCapacity(*volume);
    if (!capacity)
        return "";
    return *name + " " + std::to_string(scaledCapacity(*capacity)) + " " + *typeName + " "
        + diskKeyDateText(created.value_or(distantPast));
}

bool FSUtilities::isInsideOSDirectory(std::string_view path) const
{
    const auto layout = platform::volumeLayout();
    const std::string_view tested = layout->pathOnVolume(path);
    // A folder matches on a component boundary only: "/binaries" is not inside "/bin".
    for (const std::string& folder : layout->systemFolders()) {
        if (platform::pathIsInside(tested, folder))
            return true;
    }
    for (const std::string& exact : layout->systemPaths()) {
        if (tested == exact)
            return true;
    }
    // Every text starts with the empty string, so without the first test a missing library folder
    // would match all paths. The trailing "/" keeps the folder itself and siblings with a longer
    // name from matching.
    return !homeLibraryFolder.empty() && tested.starts_with(homeLibraryFolder);
}

std::optional<bool> FSUtilities::packageExtensionCacheItem(std::string_view extension)
{
    LockHeld held(*lock);
    const auto found = packageExtensionCache.find(extension);
    // Absent means that no folder with this extension has been asked about yet, which callers must
    // keep apart from a stored false.
    if (found == packageExtensionCache.end())
        return std::nullopt;
    return found->second;
}

void FSUtilities::storePackageExtension(std::string_view extension, bool isPackage)
{
    LockHeld held(*lock);
    packageExtensionCache.insert_or_assign(std::string(extension), isPackage);
}

// Returns at the first component that decides the matter. A package counts only when something
// follows it: with "app" known as a package extension, "/Apps/Foo.app" gives false and
// "/Apps/Foo.app/Contents" gives true.
bool FSUtilities::isInvisibleOrInsidePackage(std::string_view path, std::size_t startingAt)
{
    // Components are walked in place; the partial path is only built when a folder must be
    // asked whether it is a package (once per extension).
    std::size_t position = startingAt;
    for (;;) {
        while (position < path.size() && path[position] == '/')
            ++position;
        if (position >= path.size())
            return false;
        auto end = path.find('/', position);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(position, end - position);
        // Moved on before the tests below, so that each `continue` goes to the next component
        // instead of repeating this one.
        position = end;
        // Whether another non-empty component follows.
        const bool isLast = path.find_first_not_of('/', end) == std::string_view::npos;

        // Components are never empty here, so `front` is valid. "." and ".." count as hidden too.
        if (component.front() == '.')
            return true;
        if (component.find('.') == std::string_view::npos)
            continue;
        const std::string_view extension = pathExtension(component);
        // Decided by name alone, without the cache or the platform, and also when it is the last
        // component.
        if (extension == "framework")
            return true;
        if (const auto cached = packageExtensionCacheItem(extension)) {
            if (*cached && !isLast)
                return true;
            continue;
        }
        // Built from the start of `path`, not from `startingAt`, because the platform needs the
        // whole path of the folder.
        const std::string partial = joinedComponents(path.substr(0, end));
        // Asked outside the lock: two threads may resolve one extension at once, and the later
        // store wins; both store the platform's answer.
        const bool isPackage = platform::fileSystemInfo()->isPackage(partial).value_or(false);
        storePackageExtension(extension, isPackage);
        if (isPackage && !isLast)
            return true;
    }
}

bool FSUtilities::isSystemInvisibleOrInsidePackage(std::string_view path)
{
    return isInsideOSDirectory(path) || isInvisibleOrInsidePackage(path);
}

bool FSUtilities::hasPackageExtension(std::string_view path)
{
    const std::string_view extension = pathExtension(path);
    if (extension.empty())
        return false;
    if (const auto cached = packageExtensionCacheItem(extension))
        return *cached;
    // Called for its side effect of storing the extension; its own answer is dropped. If the walk
    // ends before it stores this extension, the lookup below finds nothing and the result is
    // false.
    isInvisibleOrInsidePackage(path);
    return packageExtensionCacheItem(extension).value_or(false);
}

std::optional<bool> FSUtilities::isDiskAPFS(const std::string& path)
{
    const auto type = platform::fileSystemInfo()->fileSystemTypeName(path);
    if (!type || type->empty())
        return std::nullopt;
    return *type == "apfs";
}

std::optional<bool> FSUtilities::isDiskAppleFS(const std::string& path)
{
    const auto type = platform::fileSystemInfo()->fileSystemTypeName(path);
    if (!type || type->empty())
        return std::nullopt;
    return *type == "apfs" || *type == "hfs";
}

std::string FSUtilities::diskPathFromFullPath(std::string_view path)
{
    return platform::volumeLayout()->volumeRootOf(path);
}

const std::vector<std::string>& FSUtilities::fileLabels()
{
    static const std::vector<std::string> labels { "Gray", "Green", "Purple", "Blue", "Yellow",
        "Red", "Orange" };
    return labels;
}

const std::vector<QColor>& FSUtilities::fileLabelColors()
{
    // Order matters: "Blue" and its colour both sit at index 3, so a label added or moved in one
    // list needs the same change in the other.
    static const std::vector<QColor> colors { QColor(0x8e, 0x8e, 0x93), QColor(0x34, 0xc7, 0x59),
        QColor(0xaf, 0x52, 0xde), QColor(0x00, 0x7a, 0xff), QColor(0xff, 0xcc, 0x00),
        QColor(0xff, 0x3b, 0x30), QColor(0xff, 0x95, 0x00) };
    return colors;
}

std::vector<QColor> FSUtilities::colorsForFile(const std::string& url)
{
    std::vector<QColor> colors;
    const auto tags = platform::readTagNames(url);
    if (!tags)
        return colors;
    const auto& labels = fileLabels();
    const auto& labelColors = fileLabelColors();
    for (const std::string& tag : *tags) {
        // The match is exact and case-sensitive; other tags are skipped, and a label that occurs
        // twice gives its colour twice.
        const auto found = std::find(labels.begin(), labels.end(), tag);
        if (found == labels.end())
            continue;
        const auto index = static_cast<std::size_t>(found - labels.begin());
        if (index < labelColors.size())
            colors.push_back(labelColors[index]);
    }
    return colors;
}

std::vector<std::string> FSUtilities::listExtendedAttributes(const std::string& path)
{
    std::vector<std::string> names;
    // With no buffer the call only reports the size needed. Zero means no attributes and a
    // negative value a failure; both give an empty list.
    const ssize_t size = platform::listExtendedAttributes(path.c_str(), nullptr, 0);
    if (size <= 0)
        return names;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    // A list that grew between the two calls fails here (ERANGE) and gives no names.
    if (platform::listExtendedAttributes(path.c_str(), buffer.data(), buffer.size()) < 0)
        return names;
    std::size_t start = 0;
    // The names are packed one after another, each ended by a NUL: "user.a" and "user.b" fill 14
    // bytes and are cut at 6 and 13. If the list shrank between the calls, the zero-filled rest
    // yields empty pieces, which are dropped.
    while (start < buffer.size()) {
        auto end = buffer.find('\0', start);
        if (end == std::string::npos)
            end = buffer.size();
        const std::string_view piece(buffer.data() + start, end - start);
        if (!piece.empty() && isValidUtf8(piece))
            names.emplace_back(piece);
        start = end + 1;
    }
    return names;
}

} // namespace trawler
