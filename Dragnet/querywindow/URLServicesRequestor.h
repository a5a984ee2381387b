#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QMimeData;

namespace trawler {

// What a query window hands to another application that asks for its selection (the services
// of the desktop, a paste into a file manager): file URLs, as text/uri-list, and nothing else.
class URLServicesRequestor {
public:
    explicit URLServicesRequestor(std::vector<std::string> paths);

    // The one type offered.
    static QString fileURLType() { return QStringLiteral("text/uri-list"); }
    // The text/uri-list of the paths: one file URI per line, each line ended by CR LF.
    static QByteArray uriList(const std::vector<std::string>& paths);

    // When `types` holds the file-URL type, the pasteboard is emptied and given the URLs as that
    // type alone: true. Otherwise false, and the pasteboard is not touched.
    bool writeSelection(QMimeData& pasteboard, const QStringList& types) const;

    const std::vector<std::string>& paths() const { return items; }

private:
    std::vector<std::string> items;
};

} // namespace trawler
