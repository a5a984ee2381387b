#include "Dragnet/store/SearchResult.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace trawler {

namespace {

    // Whole seconds, the fraction dropped toward zero: 1.9 s before 1970 is -1, not -2.
    std::int64_t wholeSeconds(const QDateTime& date)
    {
        if (!date.isValid())
            return 0;
        return date.toMSecsSinceEpoch() / 1000;
    }

} // namespace

SearchResult SearchResult::fromDirectory(const std::string& path)
{
    SearchResult result;
    result.diskKey = std::string();
    result.path = path;
    result.isDirectory = true;
    result.maybeStale = true;

    const QFileInfo info(QString::fromStdString(path));
    if (info.exists()) {
        result.creationDate = wholeSeconds(info.birthTime());
        result.modDate = wholeSeconds(info.lastModified());
    }
    return result;
}

} // namespace trawler
