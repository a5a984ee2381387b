#include "Dragnet/commands/SeenPaths.h"

#include <algorithm>
#include <cstring>

namespace trawler {

namespace {

    // The length of the common start of two texts, compared a block at a time as memcmp does
    // best: the paths of a deep walk share thousands of bytes.
    size_t commonPrefixLength(std::string_view a, std::string_view b)
    {
        constexpr size_t block = 64;
        const size_t length = std::min(a.size(), b.size());
        size_t at = 0;
        while (at + block <= length && std::memcmp(a.data() + at, b.data() + at, block) == 0)
            at += block;
        while (at < length && a[at] == b[at])
            ++at;
        return at;
    }

} // namespace

SeenPaths::Node SeenPaths::node(std::string_view path)
{
    walk(path);
    return steps_.back().node;
}

bool SeenPaths::record(Node node)
{
    const bool isNew = (flags_[node] & recorded) == 0;
    flags_[node] |= recorded;
    return isNew;
}

void SeenPaths::examineFolders(std::string_view text,
    const std::function<void(Node node, size_t before, size_t end)>& newFolder)
{
    walk(text.substr(0, text.size() - 1));
    size_t first = steps_.size();
    while (first > 0 && (flags_[steps_[first - 1].node] & examined) == 0)
        --first;
    // Taken out first: `newFolder` may look paths up, which moves the steps.
    const std::vector<Step> found(steps_.begin() + std::ptrdiff_t(first), steps_.end());
    size_t before = first == 0 ? 0 : steps_[first - 1].end;
    for (const Step& step : found) {
        flags_[step.node] |= examined;
        newFolder(step.node, before, step.end);
        before = step.end;
    }
}

void SeenPaths::walk(std::string_view path)
{
    const bool absolute = path.starts_with('/');
    if (std::string_view(lastPath_).starts_with('/') != absolute)
        steps_.clear();
    // Keep the steps of the previous path whose names this one has too: the same bytes up to
    // the end of the name, and the name ends there in this path as well.
    const size_t shared = commonPrefixLength(lastPath_, path);
    while (!steps_.empty()) {
        const size_t end = steps_.back().end;
        if (end < shared || (end == shared && (end == path.size() || path[end] == '/')))
            break;
        steps_.pop_back();
    }
    lastPath_.resize(shared);
    lastPath_.append(path.substr(shared));

    if (!steps_.empty() && steps_.back().end == path.size())
        return;
    // An absolute path's first name starts after its "/"; "/" itself is the empty name there.
    Node parent = steps_.empty() ? (absolute ? absoluteRoot : relativeRoot) : steps_.back().node;
    size_t start = steps_.empty() ? (absolute ? 1 : 0) : steps_.back().end + 1;
    while (true) {
        const size_t end = std::min(path.find('/', start), path.size());
        parent = child(parent, path.substr(start, end - start));
        steps_.push_back({ end, parent });
        if (end == path.size())
            return;
        start = end + 1;
    }
}

std::uint64_t SeenPaths::hashOf(Node parent, std::string_view name)
{
    // FNV-1a over the name, then the parent mixed in.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    hash ^= parent + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
}

void SeenPaths::grow()
{
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
    const size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0)
            continue;
        const NodeName& entry = nodeNames_[(slot & 0xffffffffu) - 1];
        const std::uint64_t hash
            = hashOf(entry.parent, std::string_view(names_).substr(entry.start, entry.length));
        size_t at = hash & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

SeenPaths::Node SeenPaths::child(Node parent, std::string_view name)
{
    // At most half full: probes stay short.
    if (2 * (nodeNames_.size() + 1) > slots_.size())
        grow();
    const std::uint64_t hash = hashOf(parent, name);
    const std::uint64_t tag = hash & 0xffffffff00000000ull;
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        if ((slots_[at] & 0xffffffff00000000ull) != tag)
            continue;
        const std::uint32_t index = std::uint32_t(slots_[at] & 0xffffffffu) - 1;
        const NodeName& entry = nodeNames_[index];
        if (entry.parent == parent && entry.length == name.size()
            && std::memcmp(names_.data() + entry.start, name.data(), name.size()) == 0)
            return static_cast<Node>(index + 2);
    }
    const auto made = static_cast<Node>(flags_.size());
    flags_.push_back(0);
    nodeNames_.push_back({ names_.size(), static_cast<std::uint32_t>(name.size()), parent });
    names_.append(name);
    slots_[at] = tag | std::uint64_t(nodeNames_.size());
    return made;
}

} // namespace trawler
