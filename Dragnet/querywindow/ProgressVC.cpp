/*
 * Turns what a search reports into one line of text, a warning image and their tool tips. The
 * notification methods only queue a call to the matching `show...` method; errors, removals and
 * messages act at once. They all leave their facts in shared counts, flags and a set of folders,
 * from which `itemCountString()` and `showToolTips()` build the texts anew. A search has to start
 * with `showSearchesBegin()`, which resets that state; without it the counts and folders of the
 * previous search would carry over.
 */
#include "Dragnet/querywindow/ProgressVC.h"

#include "Platform/dispatch/QueuedCall.h"
#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/FoundationExtensions.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>

#include <algorithm>
#include <cstring>

namespace trawler {

const QString ProgressVC::stoppedSuffix = QStringLiteral(" \u2014 stopped");

ProgressVC::ProgressVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgressVC"));
    progressText = new QLabel(this);
    progressText->setObjectName(QStringLiteral("progressText"));
    progressText->setForegroundRole(QPalette::PlaceholderText);
    // By default a label guesses whether its text is rich text; fixed to plain text, a message
    // with angle brackets appears as written.
    progressText->setTextFormat(Qt::PlainText);
    // A long error line must not widen the window: it is cut at the right edge instead.
    progressText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    errorImage = new QLabel(this);
    errorImage->setObjectName(QStringLiteral("errorImage"));
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QIcon warning = QIcon::fromTheme(QStringLiteral("dialog-warning"));
    // A theme without this icon gives a null one, which would leave the label blank, so the
    // style's own warning picture steps in.
    if (warning.isNull())
        warning = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    errorImage->setPixmap(warning.pixmap(side, side));
    // The image's room stays while it is hidden: the line never grows when it shows, which
    // would move the cards above it.
    QSizePolicy keepRoom = errorImage->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    errorImage->setSizePolicy(keepRoom);
    errorImage->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->addWidget(progressText, 1);
    layout->addWidget(errorImage);
    viewDidLoad();
}

void ProgressVC::viewDidLoad() { progressText->setText(QString()); }

// The blocks passed in hold copies of their arguments, so a queued report shows the numbers it was
// given even if the caller's have changed by then.
void ProgressVC::queue(std::function<void()> block) { platform::queueCall(this, std::move(block)); }

void ProgressVC::searchesWillBeginNotification()
{
    queue([this] { showSearchesBegin(); });
}

void ProgressVC::searchManagerTotalResultsFound(std::int64_t numberOfResultsReturned)
{
    queue([this, numberOfResultsReturned] { showTotalResultsFound(numberOfResultsReturned); });
}

void ProgressVC::searchManagerItemsNotShown(const ItemsNotShown& counts)
{
    queue([this, counts] { showItemsNotShown(counts); });
}

void ProgressVC::searchesSearchesHaveCompletedNotification()
{
    queue([this] { showSearchesCompleted(); });
}

void ProgressVC::searchWasStopped()
{
    queue([this] { showSearchStopped(); });
}

void ProgressVC::showSearchesBegin()
{
    // Everything `showToolTips()` reads is reset before it is called, or the new search would
    // start with the old folders in its tool tips.
    unreadableFolders.clear();
    listedUnreadableFolders.clear();
    queryInvalid = false;
    lastResultsCount = 0;
    removedResultsCount = 0;
    itemsNotShown = {};
    showToolTips();
    errorImage->hide();
    // Written directly, because `itemCountString()` would already say that no items were found.
    progressText->setText(QStringLiteral("Searching..."));
    searchInProgress = true;
    searchStopped = false;
}

void ProgressVC::showTotalResultsFound(std::int64_t numberOfResultsReturned)
{
    // The number is a running total that replaces the last one, while removals stay subtracted:
    // after 2 removals, a report of 12 shows 10.
    lastResultsCount = numberOfResultsReturned;
    progressText->setText(itemCountString());
}

void ProgressVC::showItemsNotShown(const ItemsNotShown& counts)
{
    itemsNotShown = counts;
    showToolTips();
    progressText->setText(itemCountString());
}

void ProgressVC::showSearchesCompleted()
{
    // The folders that could not be read stay counted, and the error image with them.
    searchInProgress = false;
    // Composed after the flag is cleared, so the searching note goes. A search stopped earlier
    // keeps its suffix, as `searchStopped` is reset only by the next start.
    progressText->setText(itemCountString());
}

void ProgressVC::showSearchStopped()
{
    // A search that had reported its end was complete: Escape afterwards stops nothing.
    if (!searchInProgress)
        return;
    searchInProgress = false;
    searchStopped = true;
    progressText->setText(itemCountString());
}

void ProgressVC::showMessage(const QString& text) { progressText->setText(text); }

// Empties only what is visible; counts, folders and flags stay until `showSearchesBegin()`.
// Removals arriving in between leave the line empty, since an empty text never equals the composed
// count.
void ProgressVC::clearForNewSearch()
{
    progressText->setText(QString());
    progressText->setToolTip(QString());
    errorImage->setToolTip(QString());
    errorImage->hide();
}

void ProgressVC::resultsRemoved(std::int64_t count)
{
    if (count <= 0)
        return;
    // Only a line that shows the count changes; an error or a message stays.
    const bool showsCount = progressText->text() == itemCountString();
    // Added after the comparison above, which needs the old count to recognise the line, and added
    // even when another text is showing, so that the next composed line includes it.
    removedResultsCount += count;
    if (showsCount)
        progressText->setText(itemCountString());
}

void ProgressVC::searchErrorOccured(std::int32_t errorNumber, const std::string& onPath)
{
    // The insertion runs first, so each folder counts once and keeps the error it first came with.
    // Past the limit, folders are still counted but no longer named.
    if (unreadableFolders.insert(onPath).second && listedUnreadableFolders.size() < listedFolders) {
        const QString path = QString::fromStdString(platform::volumeLayout()->displayPath(onPath));
        listedUnreadableFolders.append(
            path + QStringLiteral(" \u2014 ") + QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
    errorImage->show();
    showToolTips();
    progressText->setText(itemCountString());
}

// Counts and progress stay as they are. A later report may put the count back in the line, but the
// image's tool tip names the invalid query until the next search begins.
void ProgressVC::searchInvalidQuery()
{
    queryInvalid = true;
    errorImage->show();
    showToolTips();
    progressText->setText(QStringLiteral("Invalid Query Text"));
}

void ProgressVC::showToolTips()
{
    QString folders;
    const auto unreadable = static_cast<qsizetype>(unreadableFolders.size());
    if (unreadable > 0) {
        folders = (unreadable == 1 ? tr("This folder could not be read:")
                                   : tr("These folders could not be read:"))
            + QLatin1Char('\n') + listedUnreadableFolders.join(QLatin1Char('\n'));
        // With 18 unreadable folders and 15 of them listed, the last line reads "and 3 more".
        if (unreadable > listedUnreadableFolders.size())
            folders += QStringLiteral("\nand ")
                + toolbelt::decimalFrom(unreadable - listedUnreadableFolders.size())
                + QStringLiteral(" more");
    }
    QString image = folders;
    if (queryInvalid)
        image = image.isEmpty() ? tr("Invalid Query Text")
                                : tr("Invalid Query Text") + QStringLiteral("\n\n") + image;
    errorImage->setToolTip(image);

    QStringList line;
    if (itemsNotShown.total() > 0)
        line.append(tr("Shown when \u201CSearch System Folders and Invisible Items\u201D is "
                       "chosen in the location menu"));
    if (!folders.isEmpty())
        line.append(folders);
    progressText->setToolTip(line.join(QStringLiteral("\n\n")));
}

// With 12 found, 2 removed, 3 in system folders, 1 invisible and 1 unreadable folder, a stopped
// search reads "10 items found — 3 in system folders and 1 invisible item not shown — 1 folder
// could not be read — stopped".
QString ProgressVC::itemCountString() const
{
    // Removals can exceed the last reported total, for instance before the first report; the count
    // then stays at zero instead of turning negative.
    const std::int64_t shown = std::max<std::int64_t>(lastResultsCount - removedResultsCount, 0);
    QString line;
    if (shown == 1)
        line = QStringLiteral("1 item found");
    else if (shown >= 2)
        line = toolbelt::decimalFrom(shown) + QStringLiteral(" items found");
    else
        line = QStringLiteral("No items found");
    line += notShownString();
    line += unreadableString();
    if (searchInProgress)
        line += QStringLiteral(". Searching...");
    else if (searchStopped)
        line += stoppedSuffix;
    return line;
}

QString ProgressVC::notShownString() const
{
    const std::int64_t system = itemsNotShown.inSystemFolders;
    const std::int64_t invisible = itemsNotShown.invisible;
    if (system <= 0 && invisible <= 0)
        return {};
    QString text = QStringLiteral(" \u2014 ");
    if (system > 0)
        text += toolbelt::decimalFrom(system) + QStringLiteral(" in system folders");
    if (system > 0 && invisible > 0)
        text += QStringLiteral(" and ");
    if (invisible == 1)
        text += QStringLiteral("1 invisible item");
    else if (invisible > 1)
        text += toolbelt::decimalFrom(invisible) + QStringLiteral(" invisible items");
    return text + QStringLiteral(" not shown");
}

QString ProgressVC::unreadableString() const
{
    const auto unreadable = static_cast<std::int64_t>(unreadableFolders.size());
    if (unreadable == 0)
        return {};
    if (unreadable == 1)
        return QStringLiteral(" \u2014 1 folder could not be read");
    return QStringLiteral(" \u2014 ") + toolbelt::decimalFrom(unreadable)
        + QStringLiteral(" folders could not be read");
}

} // namespace trawler
