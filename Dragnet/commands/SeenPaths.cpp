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

SeenPaths::Node SeenPaths::child(Node parent, std::string_view name)
{
    const auto found = children_.find(KeyView { parent, name });
    if (found != children_.end())
        return found->second;
    const auto made = static_cast<Node>(flags_.size());
    flags_.push_back(0);
    children_.emplace(Key { parent, std::string(name) }, made);
    return made;
}

} // namespace trawler
