/*
 * Shows search results as a line of cards, where card i stands for the row at index i of the
 * contents. Adding and clearing are queued on the controller; each change to the contents is
 * followed by a reload that finds the selected rows again. When the card view asks for a card, it
 * gets the row's texts and icon at once, and a preview is scheduled: after a delay a worker queue
 * reads the picture, and a call queued back on the controller puts it on the card if that still
 * shows the same row. Selection changes and open requests pass on to the delegate.
 */
#include "Dragnet/results/ResultsCollectionVC.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/FileType.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/results/FileLabelColorText.h"
#include "Dragnet/results/ImageExtensions.h"
#include "Dragnet/results/QWCDateFormatter.h"
#include "Dragnet/results/ResultsCollectionContainerView.h"
#include "Dragnet/results/ResultsCollectionLineLayout.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/desktop/Clipboard.h"
#include "Platform/desktop/FileIcons.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/dispatch/QueuedCall.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace trawler {

namespace {

    constexpr QSize largeIconSize(256, 256);

    // Scales to 256 points on the longer side. scaled() counts pixels, so the target is multiplied
    // by the ratio: at a ratio of 2 the picture gets 512 pixels and, marked with that ratio again,
    // still measures 256 points.
    QImage atLargeIconSize(QImage image)
    {
        if (image.isNull() || image.deviceIndependentSize() == QSizeF(largeIconSize))
            return image;
        const qreal ratio = image.devicePixelRatio();
        image = image.scaled(largeIconSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        return image;
    }

    // The file's icon for a file or a package, the shared folder picture for a folder.
    QImage largeIcon(const UINode& row)
    {
        if (row.isLeaf())
            return atLargeIconSize(platform::fileIcons()->iconForFile(row.path(), largeIconSize));
        return atLargeIconSize(UINodeIconCache::shared().folderIconFullSize);
    }

    QString dateLine(const char* prefix, std::int64_t secondsSince1970)
    {
        const QWCDateFormatter formatter(
            DateFormatterStyle::mediumStyle, DateFormatterStyle::shortStyle);
        return QString::fromLatin1(prefix)
            + formatter.dateToString(static_cast<double>(secondsSince1970));
    }

    // The picture of an image file, decoded at most `side` points on its longer side; null for
    // anything else, for a file that cannot be read, and once `cancelled` is set before the
    // picture is decoded. Runs off the GUI thread.
    QImage readImagePreview(const std::string& path, int side, const std::atomic<bool>& cancelled)
    {
        // Decided from the path before the open below, so a card for any other kind of file ends
        // here.
        if (typeForUrl(QString::fromStdString(path)) != FileType::image)
            return {};
        // The path's own bytes, whatever their encoding; never wait on a pipe or device.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
            return {};
        struct stat status { };
        QFile file;
        // Asks the opened descriptor rather than the path, so the answer holds for the very file
        // that is read, even if the path is replaced meanwhile. Once the open succeeds, the QFile
        // owns the descriptor and closes it; until then this function has to.
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
            || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(descriptor);
            return {};
        }
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        // Lets the decoder scale while it reads: with a side of 256, a 4000 by 3000 picture comes
        // out as 256 by 192. The bounds are square, so a later turn by the orientation mark still
        // fits. A format that does not tell its size gives an invalid one, and the picture is then
        // decoded in full.
        const QSize size = reader.size();
        if (size.width() > side || size.height() > side)
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
        // Decoding is the long part: a closed view does not wait for it.
        if (cancelled)
            return {};
        return reader.read();
    }

} // namespace

ResultsCollectionVC::ResultsCollectionVC(QWidget* parent)
    : QWidget(parent)
    , previewReader(readImagePreview)
    , previewsCancelled(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("ResultsCollectionVC"));
    scrollView = new QScrollArea(this);
    scrollView->setFrameShape(QFrame::NoFrame);
    // The card view keeps its own size instead of being fitted to the visible area, so it can be
    // larger than that and scroll.
    scrollView->setWidgetResizable(false);
    scrollView->setBackgroundRole(QPalette::Base);
    resultsCollectionView = new ResultsCollectionView;
    scrollView->setWidget(resultsCollectionView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView);
    setFocusProxy(resultsCollectionView);
    viewDidLoad();
}

ResultsCollectionVC::~ResultsCollectionVC()
{
    // Previews still being read finish (or stop) before the controller goes.
    cancelImagePreviews();
    // The reading tasks hold a plain pointer to this controller, so the queue must end while the
    // controller still exists. Cancelling first lets tasks that have not begun to decode return
    // early.
    previewQueue.reset();
}

void ResultsCollectionVC::viewDidLoad()
{
    resultsCollectionView->delegate = this;
    resultsCollectionView->registerItem(
        protoIdentifier, [] { return std::make_unique<ResultsCollectionViewItem>(); });
    auto layout = std::make_unique<ResultsCollectionLineLayout>();
    // A plain pointer into an object the card view takes over on the next line; it holds only
    // while the view keeps this layout.
    lineLayout = layout.get();
    resultsCollectionView->setCollectionViewLayout(std::move(layout));
}

void ResultsCollectionVC::addResults(std::vector<std::shared_ptr<UINode>> nodes)
{
    platform::queueCall(
        this, [this, nodes = std::move(nodes)]() mutable { addRows(std::move(nodes)); });
}

void ResultsCollectionVC::clear()
{
    platform::queueCall(this, [this] { clearRows(); });
}

// Sorts only the new batch and puts it after the cards already there: with "a" and "m" shown, a
// batch of "z" and "b" gives a, m, b, z. Null rows go first, because the sort reads the name of
// each one. Equal names keep the order they came in.
void ResultsCollectionVC::addRows(std::vector<std::shared_ptr<UINode>> nodes)
{
    std::erase(nodes, nullptr);
    const QCollator collator;
    std::stable_sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a->displayName(), b->displayName()) < 0;
    });
    for (const auto& row : nodes) {
        row->displayImageLarge = largeIcon(*row);
        // Labels the row already carries are kept; only a row without them has its file asked.
        if (row->labelColors.empty())
            row->labelColors = FSUtilities::colorsForFile(row->path());
    }
    const auto wereSelected = selectedItems();
    contents.insert(contents.end(), nodes.begin(), nodes.end());
    reloadData(wereSelected);
}

void ResultsCollectionVC::clearRows()
{
    // Stops previews for the rows about to go and gives those of the next search a fresh flag.
    cancelImagePreviews();
    const auto wereSelected = selectedItems();
    contents.clear();
    reloadData(wereSelected);
}

// Rebuilds the cards and selects again the rows that are still there. The selection is passed as
// rows, not indexes, because indexes shift: with A, B, C and C selected, removing A moves C from 2
// to 1. Callers must therefore take it before they change the contents, through which
// selectedItems() translates the indexes.
void ResultsCollectionVC::reloadData(const std::vector<std::shared_ptr<UINode>>& wereSelected)
{
    if (!resultsCollectionView)
        return;
    resultsCollectionView->reloadData();
    std::vector<int> stay;
    for (std::size_t index = 0; index < contents.size(); ++index)
        if (std::find(wereSelected.begin(), wereSelected.end(), contents[index])
            != wereSelected.end())
            stay.push_back(static_cast<int>(index));
    resultsCollectionView->setSelectionIndexes(stay);
    // The query window hears that a selected card went, as it does when the user deselects.
    if (stay.size() < wereSelected.size())
        didDeselectItemsAtIndexPaths({});
}

std::shared_ptr<UINode> ResultsCollectionVC::currentSelection() const
{
    // Asks whether the cards would show if the window did, so a hidden window still has a
    // selection, while cards hidden inside the window have none.
    if (!isVisibleTo(window()))
        return nullptr;
    const std::vector<std::shared_ptr<UINode>> selected = selectedItems();
    return selected.empty() ? nullptr : selected.front();
}

// Offers the selection in two forms: the paths as text, one per line, and the files themselves.
// The file list keeps each path's raw bytes, since decoding as UTF-8 would alter a name in another
// encoding.
void ResultsCollectionVC::copy()
{
    QStringList text;
    std::vector<std::string> paths;
    for (const auto& node : selectedItems()) {
        text.append(QString::fromUtf8(node->path().data(), qsizetype(node->path().size())));
        paths.push_back(node->path());
    }
    platform::clipboard()->setMimeData(platform::copiedFiles(paths, text.join(QLatin1Char('\n'))));
}

std::vector<std::shared_ptr<UINode>> ResultsCollectionVC::selectedItems() const
{
    std::vector<std::shared_ptr<UINode>> rows;
    if (!resultsCollectionView)
        return rows;
    // An index beyond the contents is skipped, not read past the end.
    for (int index : resultsCollectionView->selectionIndexes())
        if (index >= 0 && static_cast<std::size_t>(index) < contents.size())
            rows.push_back(contents[static_cast<std::size_t>(index)]);
    return rows;
}

void ResultsCollectionVC::removeItemsFromResultsWithPaths(const std::vector<std::string>& paths)
{
    // Paths are compared as bytes: on Linux two spellings of one name are two files.
    const std::unordered_set<std::string> removed(paths.begin(), paths.end());
    const auto wereSelected = selectedItems();
    std::erase_if(contents, [&](const auto& row) { return removed.contains(row->path()); });
    reloadData(wereSelected);
    // Gets the whole list, including paths that have no card here, so the stored results drop them
    // too.
    ResultsSQLCache::shared()->removeMissingFiles(paths);
}

void ResultsCollectionVC::setContextMenu(QMenu* menu)
{
    if (resultsCollectionView)
        resultsCollectionView->menu = menu;
}

void ResultsCollectionVC::enterFromAbove()
{
    setFocus(Qt::TabFocusReason);
    ResultsCollectionView* cards = resultsCollectionView;
    // Only when nothing is selected yet; a selection made earlier survives coming back to the
    // cards.
    if (cards && cards->selectionIndexes().empty() && cards->numberOfItems() > 0)
        cards->changeSelection({ 0 });
}

void ResultsCollectionVC::passKeyPress(const QKeyEvent& key)
{
    if (!resultsCollectionView)
        return;
    // A copy is sent, so whether the card view accepts it does not show on the caller's event.
    // sendEvent() delivers before it returns, which is why the copy may live on the stack.
    QKeyEvent passed(
        QEvent::KeyPress, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), key.count());
    QCoreApplication::sendEvent(resultsCollectionView, &passed);
}

// With a size of "2 MB" and the kind "PDF" this gives "2 MB, PDF"; a row without a known size
// shows the kind alone.
QString ResultsCollectionVC::stringLineOne(const UINode& row)
{
    if (const auto& size = row.displayTotalSize())
        return *size + QStringLiteral(", ") + row.displayKind();
    return row.displayKind();
}

QString ResultsCollectionVC::stringLineTwo(const UINode& row)
{
    return dateLine("Modified: ", row.modificationDate());
}

QString ResultsCollectionVC::stringLineThree(const UINode& row)
{
    return dateLine("Created: ", row.creationDate());
}

int ResultsCollectionVC::numberOfItemsInSection(int) const
{
    return static_cast<int>(contents.size());
}

ResultsCollectionViewItem* ResultsCollectionVC::itemForRepresentedObjectAtIndexPath(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= contents.size() || !resultsCollectionView)
        return nullptr;
    ResultsCollectionViewItem* item = resultsCollectionView->makeItem(protoIdentifier, index);
    if (!item)
        return nullptr;
    item->view()->delegate = this;
    const std::shared_ptr<UINode>& row = contents[static_cast<std::size_t>(index)];
    // The preview steps compare this with their own row to tell whether the card still shows it,
    // so it has to be set before the preview is scheduled.
    item->representedObject = row;
    item->view()->setAccessibleName(row->displayName());
    if (item->textField)
        item->textField->setText(row->displayName());
    if (item->lineOneLabel)
        item->lineOneLabel->setText(stringLineOne(*row));
    if (item->lineFourLabel)
        item->lineFourLabel->setText(
            FileLabelColorText::attrStringForColors(row->labelColors).toHtml());
    if (item->lineTwoLabel)
        item->lineTwoLabel->setText(stringLineTwo(*row));
    if (item->lineThreeLabel)
        item->lineThreeLabel->setText(stringLineThree(*row));
    // The icon shows right away and stays unless a preview replaces it.
    item->rawImage = row->displayImageLarge;
    item->showRawImage();
    scheduleImagePreview(item, row);
    return item;
}

void ResultsCollectionVC::didSelectItemsAtIndexPaths(const std::vector<int>&)
{
    // Reported at once, while a deselection waits a moment. The indexes are ignored, as the
    // delegate is only told that something changed.
    if (delegate)
        delegate->selectionDidChange();
}

void ResultsCollectionVC::didDeselectItemsAtIndexPaths(const std::vector<int>&)
{
    // Later, so that a click from one card to another is one change by the time it is read.
    GCDAdditions::perform(0.01, [self = QPointer<ResultsCollectionVC>(this)] {
        // The controller or its delegate may go during the wait.
        if (self && self->delegate)
            self->delegate->selectionDidChange();
    });
}

void ResultsCollectionVC::resultsDoubleClick()
{
    if (delegate)
        delegate->resultsDoubleClick();
}

void ResultsCollectionVC::showQuickLookPanel()
{
    if (delegate)
        delegate->showQuickLookPanel();
}

void ResultsCollectionVC::scheduleImagePreview(
    ResultsCollectionViewItem* item, std::shared_ptr<UINode> row)
{
    // Clears out ended operations each time, so the list does not grow with every card ever shown.
    std::erase_if(pendingPreviews,
        [](const auto& operation) { return operation->isFinished() || operation->isCancelled(); });
    pendingPreviews.push_back(GCDAdditions::perform(previewDelay,
        [self = QPointer<ResultsCollectionVC>(this),
            item = QPointer<ResultsCollectionViewItem>(item), row = std::move(row),
            cancel = previewsCancelled]() mutable {
            // The flag was captured when the preview was scheduled, so a clear during the delay
            // stops it even though the controller holds a new flag by now.
            if (self && !*cancel)
                self->loadImagePreview(std::move(item), std::move(row), std::move(cancel));
        }));
}

// Second step, after the delay: hands the reading to the worker queue. From here on
// previewFinished follows with or without a picture, as long as the controller lives to emit it.
void ResultsCollectionVC::loadImagePreview(
    QPointer<ResultsCollectionViewItem> item, std::shared_ptr<UINode> row, CancelFlag cancel)
{
    // A card that shows another row by now gets no preview.
    if (!item || item->representedObject != row) {
        Q_EMIT previewFinished();
        return;
    }
    if (!previewQueue)
        previewQueue = std::make_unique<platform::OperationQueue>("card previews");
    // The reading thread gets the path and the flag; the card stays with the GUI thread.
    struct Card {
        QPointer<ResultsCollectionViewItem> item;
        std::shared_ptr<UINode> row;
    };
    auto card = std::make_shared<const Card>(Card { std::move(item), row });
    // The reader, path and flag are copied into the task so that the worker reads no member of the
    // controller or the row.
    previewQueue->addOperation([receiver = this, read = previewReader, path = row->path(), cancel,
                                   card](platform::Operation&) mutable {
        QImage image;
        // Tasks queued behind a long decode see a cancellation here, before they open their file.
        if (!*cancel && read)
            image = read(path, previewSide, *cancel);
        // Queued on the controller, which joins this thread before it goes; the card is let
        // go of on the GUI thread only.
        platform::queueCall(receiver,
            [receiver, cancel, card = std::move(card), image = std::move(image)]() mutable {
                receiver->showImagePreview(card->item, card->row, cancel, std::move(image));
            });
    });
}

void ResultsCollectionVC::showImagePreview(QPointer<ResultsCollectionViewItem> item,
    const std::shared_ptr<UINode>& row, const CancelFlag& cancel, QImage image)
{
    // Only onto the card that still shows the same row of the same search.
    if (!image.isNull() && !*cancel && item && item->representedObject == row) {
        // Replaces the icon set when the card was made. The flag is looked at once more because a
        // clear may have come between the end of decoding and this call.
        item->rawImage = addPrettyFrame(trawler::resize(image, QSizeF(previewSide, previewSide)));
        item->showRawImage();
    }
    Q_EMIT previewFinished();
}

void ResultsCollectionVC::cancelImagePreviews()
{
    *previewsCancelled = true;
    // Each round of previews has its own flag. The old one stays true for the tasks that still
    // hold it; setting it back to false instead would bring them to life again.
    previewsCancelled = std::make_shared<std::atomic<bool>>(false);
    for (const auto& operation : pendingPreviews)
        operation->cancel();
    pendingPreviews.clear();
}

} // namespace trawler
