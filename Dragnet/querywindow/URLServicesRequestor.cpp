/*
 * Holds a list of paths and writes it out as file URIs when the receiver accepts that type.
 */
#include "Dragnet/querywindow/URLServicesRequestor.h"

#include "Platform/desktop/FileUri.h"

#include <QMimeData>

namespace trawler {

URLServicesRequestor::URLServicesRequestor(std::vector<std::string> paths)
    : items(std::move(paths))
{
}

QByteArray URLServicesRequestor::uriList(const std::vector<std::string>& paths)
{
    QByteArray list;
    for (const std::string& path : paths)
        list += platform::fileUriFromPath(path) + "\r\n";
    return list;
}

bool URLServicesRequestor::writeSelection(QMimeData& pasteboard, const QStringList& types) const
{
    if (!types.contains(fileURLType()))
        return false;
    // Formats left from earlier content would otherwise be offered beside the URLs. An empty list
    // of paths still returns true.
    pasteboard.clear();
    pasteboard.setData(fileURLType(), uriList(items));
    return true;
}

} // namespace trawler
