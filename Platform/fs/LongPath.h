#pragma once

#include <string>

namespace platform {

// Opens the folder at `path` (read-only, O_DIRECTORY, close-on-exec), also when the path is too
// long for one system call (PATH_MAX): such a path is opened in pieces, each relative to the
// folder the piece before it opened. -1 with errno set when it cannot be opened. With
// `followLastLink` false, a symbolic link in place of the folder itself is refused (the folders
// above it are still followed).
int openFolderAtPath(const std::string& path, bool followLastLink = true);

} // namespace platform
