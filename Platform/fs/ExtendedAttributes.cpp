/*
 * Reads and writes a file's tags as one comma-separated extended attribute. Reading fetches the
 * whole value, then splits and trims it; writing joins the names and replaces the value in one
 * call.
 */
#include "Platform/fs/ExtendedAttributes.h"

#include <cerrno>
#include <sys/xattr.h>

namespace platform {

ssize_t listExtendedAttributes(const char* path, char* buffer, std::size_t size)
{
    return ::listxattr(path, buffer, size);
}

namespace {
    std::string trimmed(const std::string& text)
    {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            return {};
        const auto last = text.find_last_not_of(" \t");
        return text.substr(first, last - first + 1);
    }
} // namespace

std::optional<std::vector<std::string>> readTagNames(const std::string& path)
{
    std::string value;
    // The size is asked first and the value read second, so another program may enlarge it in
    // between. Four tries bound the loop if that keeps happening.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), tagsAttributeName, nullptr, 0);
        // ENODATA means the file has no tags, which is an empty list and not a failure.
        if (size < 0)
            return errno == ENODATA ? std::optional(std::vector<std::string>()) : std::nullopt;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t read
            = ::getxattr(path.c_str(), tagsAttributeName, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            break;
        }
        if (errno != ERANGE) // ERANGE: the value grew between the two calls; ask again
            return std::nullopt;
        if (attempt == 3)
            return std::nullopt;
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // "red, ,blue" splits at 3 and 5 into "red", " " and "blue"; the blank piece is dropped. The
    // last piece takes the end as its comma, so `start` passes the size and the loop ends.
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        std::string name = trimmed(value.substr(start, comma - start));
        if (!name.empty())
            names.push_back(std::move(name));
        start = comma + 1;
    }
    return names;
}

bool writeTagNames(const std::string& path, const std::vector<std::string>& names)
{
    std::string value;
    for (const std::string& name : names) {
        if (!value.empty())
            value.push_back(',');
        value += name;
    }
    // With nothing to write, an attribute that is already missing counts as success.
    if (value.empty())
        return ::removexattr(path.c_str(), tagsAttributeName) == 0 || errno == ENODATA;
    return ::setxattr(path.c_str(), tagsAttributeName, value.data(), value.size(), 0) == 0;
}

} // namespace platform
