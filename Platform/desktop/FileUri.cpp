/*
 * Percent-encodes a path's raw bytes without decoding them.
 */
#include "Platform/desktop/FileUri.h"

namespace platform {

QByteArray fileUriFromPath(const std::string& path)
{
    return QByteArrayLiteral("file://") + QByteArray::fromStdString(path).toPercentEncoding("/");
}

} // namespace platform
