#pragma once

#include "Dragnet/store/SearchManagerDelegate.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <string>
#include <unordered_set>

class QLabel;

namespace trawler {

// The status line under the results: that a search runs, how many items it found, how many
// folders it could not read (with the error image, whose tool tip lists them), or that the query
// text is invalid. It is told by the window's content controller and starts nothing itself. GUI
// thread only.
class ProgressVC : public QWidget {
    Q_OBJECT
public:
    explicit ProgressVC(QWidget* parent = nullptr);

    void viewDidLoad();

    // These five change the line on a later turn of the event loop, also when called there.
    void searchesWillBeginNotification();
    void searchManagerTotalResultsFound(std::int64_t numberOfResultsReturned);
    // The items the search left out as system or invisible items, said after the count.
    void searchManagerItemsNotShown(const ItemsNotShown& counts);
    void searchesSearchesHaveCompletedNotification();
    // The user stopped the search: unless it had already finished, the count says so.
    void searchWasStopped();
    // The same four at once, for a caller that already runs on a later turn (the window's
    // search session tells its reports that way): the line changes in the order told.
    void showSearchesBegin();
    void showTotalResultsFound(std::int64_t numberOfResultsReturned);
    void showItemsNotShown(const ItemsNotShown& counts);
    void showSearchesCompleted();
    void showSearchStopped();
    // The line while no search location is available, and empty before a new search (the
    // error sign goes with the errors of the text just emptied).
    void showMessage(const QString& text);
    void clearForNewSearch();
    // These change the line at once. A folder that could not be read is counted after the
    // items found, also once the search has ended.
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath);
    void searchInvalidQuery();
    // Rows of this search left the results (moved to the Trash, gone from disk): the count
    // shown follows them.
    void resultsRemoved(std::int64_t count);

    // Appended to the count of a search the user stopped.
    static const QString stoppedSuffix;
    // At most this many unreadable folders are named in the tool tip.
    static constexpr int listedFolders = 15;

    QLabel* progressText = nullptr;
    QLabel* errorImage = nullptr;

private:
    QString itemCountString() const;
    QString notShownString() const;
    QString unreadableString() const;
    void showToolTips();
    void queue(std::function<void()> block);

    std::int64_t lastResultsCount = 0;
    std::int64_t removedResultsCount = 0;
    ItemsNotShown itemsNotShown;
    // The folders of this search that could not be read, each once, and the first of them as
    // the tool tip names them.
    std::unordered_set<std::string> unreadableFolders;
    QStringList listedUnreadableFolders;
    bool queryInvalid = false;
    bool searchInProgress = false;
    bool searchStopped = false;
};

} // namespace trawler
