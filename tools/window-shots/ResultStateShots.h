#pragma once

#include <QString>

#include <functional>

class QPixmap;

namespace trawler {
class QueryWindowController;
}

// The states in which the window tells how a search went: the finished line of a search that
// could not read some folders (and the error image's tool tip that lists them), the cards in a
// small window, and the Quick Look button without and with a selection.
namespace shots {

using Save = std::function<void(const QPixmap&, const QString&)>;

// After a finished search: three folders reported as unreadable.
void unreadableFoldersShots(trawler::QueryWindowController* window, const QString& tree,
    const QString& suffix, const Save& save);
// With the cards shown: the window at 600 x 400, then back at its size.
void smallWindowCardsShot(
    trawler::QueryWindowController* window, const QString& suffix, const Save& save);
// With the list shown: the search bar, enlarged, before and after a row is selected.
void quickLookButtonShots(
    trawler::QueryWindowController* window, const QString& suffix, const Save& save);

} // namespace shots
