#pragma once

#include <string>

namespace platform {

// Opens the folder at `path` (read-only, O_DIRECTORY, close-on-exec), also when the path is too
// long for one system call (PATH_MAX): such a path is opened in pieces, each relative to the
// folder the piece before it opened. -1 with errno set when it cannot be opened.
int openFolderAtPath(const std::string& path);

} // namespace platform
