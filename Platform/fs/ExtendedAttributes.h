#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The attribute that holds a file's tags: names separated by commas (the freedesktop rule).
inline constexpr const char* tagsAttributeName = "user.xdg.tags";

// listxattr on `path`, following links: with `size` 0 the size the list needs; -1 with errno.
ssize_t listExtendedAttributes(const char* path, char* buffer, std::size_t size);

// The tag names of the file at `path`, in stored order, blanks around each name trimmed and
// empty names dropped. Empty when it has none; absent when they cannot be read.
std::optional<std::vector<std::string>> readTagNames(const std::string& path);
// Replaces the file's tags (removes the attribute for an empty list); false with errno.
bool writeTagNames(const std::string& path, const std::vector<std::string>& names);

} // namespace platform
