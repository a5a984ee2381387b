#pragma once

#include <QByteArray>
#include <string>

namespace platform {

// The file URI of an absolute path: "file://" and the path's bytes, each byte that is not an
// unreserved character or "/" percent-encoded. A name that is not UTF-8 keeps its bytes, so the
// URI still names the file.
QByteArray fileUriFromPath(const std::string& path);

} // namespace platform
