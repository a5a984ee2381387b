#pragma once

#include <QStringList>

namespace trawler {

// Where completion gets the names of the installed applications. The show-applications source
// implements it; the application shell hands it to `SearchAutoComplete::shared()`.
class ApplicationNamesSource {
public:
    virtual ~ApplicationNamesSource() = default;
    // The names of the known applications as the desktop shows them, in localized order. Never waits: while the
    // source is busy filling its lists it answers with no names.
    virtual QStringList namesOfAllApps() = 0;
};

} // namespace trawler
