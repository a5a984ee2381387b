/*
 * Keeps the rows on screen up to date from disk and cycles the icons of tagged rows, as two flows
 * that meet in the model's nodes. A bounds change of the view schedules a delayed check, which
 * fills in colours, kinds and icons and hands on kind changes and missing paths once its walk is
 * over. A repeating timer tints the node images with the colours that the check loads. Neither
 * flow starts by itself until setupVisibleItemsCheck has run; the activation notifications then
 * restart or stop the timer and leave the check alone.
 */
#include "Dragnet/results/ResultsVisibleItemsCheck.h"

#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/UINode.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/RepeatingTimer.h"
#include "Toolbelt/CollectionExtensions.h"

#include <QPainter>
#include <QPointer>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>

namespace trawler {

namespace {

    constexpr double checkDelay = 0.1;
    constexpr double animationInterval = 1.0;

    std::string makeKey()
    {
        // Counted up before use, so the first list's key ends in 1 and the second's in 2.
        static std::atomic<unsigned long> lists { 0 };
        return "ResultsOutlineViewVC.visibleItemsCheck." + std::to_string(++lists);
    }

    // Only an answer that the path names nothing counts: a folder that cannot be read does not
    // make its files missing.
    bool isMissing(const std::string& path)
    {
        // stat follows links, so a link whose target is gone counts as missing too. A refusal such
        // as EACCES gives false and the row stays.
        struct stat status;
        return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
    }

    // A symbolic link is what the desktop shows as a link to another item: the list's "Alias".
    bool isAlias(const std::string& path)
    {
        // lstat looks at the link itself; stat would report the target and never show a link.
        struct stat status;
        return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    }

} // namespace

// The view and the model are kept as references, so both must still exist whenever a check or an
// animation step runs.
ResultsVisibleItemsCheck::ResultsVisibleItemsCheck(QWCResultsOutlineView& view,
    ResultsOutlineDataSource& model, RemoveMissing removeItemsFromResultsWithPaths, QObject* parent)
    : QObject(parent)
    , view(view)
    , model(model)
    , removeMissing(std::move(removeItemsFromResultsWithPaths))
    , key(makeKey())
{
}

ResultsVisibleItemsCheck::~ResultsVisibleItemsCheck()
{
    // A check may still be waiting under this key; it is cancelled before the key is given up.
    GCDAdditions::cancelOperation(key);
    GCDAdditions::forgetKey(key);
    for (const auto token : observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    visibleItemsAnimation.reset();
}

void ResultsVisibleItemsCheck::setupVisibleItemsCheck()
{
    connect(&view, &QWCResultsOutlineView::boundsChanged, this,
        &ResultsVisibleItemsCheck::scheduleVisibleItemsCheck);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Posted by the application on the GUI thread, and acted on inside the post; a post from
    // elsewhere is brought there.
    const auto onMainThread = [guard = QPointer(this)](void (ResultsVisibleItemsCheck::*method)()) {
        return [guard, method](const platform::Notification&) {
            // The object may be destroyed between the post and the call on its thread, so the
            // guard is tested again inside.
            platform::callOnThreadOf(guard.data(), [guard, method] {
                if (guard)
                    (guard->*method)();
            });
        };
    };
    observers.push_back(
        center.addObserver(ApplicationNotifications::ApplicationDidBecomeActiveNotification,
            onMainThread(
                &ResultsVisibleItemsCheck::visibleItemsApplicationDidBecomeActiveNotification)));
    observers.push_back(
        center.addObserver(ApplicationNotifications::ApplicationDidResignActiveNotification,
            onMainThread(
                &ResultsVisibleItemsCheck::visibleItemsApplicationDidResignActiveNotification)));
    startTimer();
}

void ResultsVisibleItemsCheck::startTimer()
{
    // Assigning destroys an earlier timer, so there is one at most.
    visibleItemsAnimation
        = std::make_unique<platform::RepeatingTimer>(animationInterval, [guard = QPointer(this)] {
              if (guard)
                  guard->animationLoop();
          });
}

void ResultsVisibleItemsCheck::scheduleVisibleItemsCheck()
{
    GCDAdditions::cancelPreviousThenPerform(key, checkDelay, [guard = QPointer(this)] {
        if (guard)
            guard->visibleItemsCheck();
    });
}

void ResultsVisibleItemsCheck::visibleItemsCheck()
{
    // Missing paths are gathered here because removing rows during the walk could invalidate the
    // indexes still to come.
    std::vector<std::string> missing;
    bool kindChanged = false;
    for (const QModelIndex& index : view.visibleRowIndexes()) {
        const std::shared_ptr<UINode> node = model.nodeForIndex(index);
        if (!node)
            continue;
        bool changed = false;
        // The flag is cleared before the disk is asked, so the row costs no further stat until
        // something sets it again.
        if (node->itemMayNolongerExistOnDisk) {
            node->itemMayNolongerExistOnDisk = false;
            if (isMissing(node->path()))
                missing.push_back(node->path());
        }
        if (!node->hasLoadedAdditionalDetailsFromDisk) {
            node->hasLoadedAdditionalDetailsFromDisk = true;
            if (node->labelColors.empty())
                node->labelColors = FSUtilities::colorsForFile(node->path());
            // Rows are made without touching the disk; a kind that needed the file comes now.
            if (node->needsKindFromFile()) {
                node->setKindField(true);
                changed = kindChanged = true;
            }
            // This comes after the kind from the file, so that "Alias" is the text that remains
            // for a link.
            if (isAlias(node->path())) {
                node->setDisplayKind(QStringLiteral("Alias"));
                node->loadRealIcon();
                changed = kindChanged = true;
            }
        }
        // Tested outside the once-only block: a row whose image is still null is tried again at
        // the next check.
        if (node->displayImage.isNull()) {
            node->loadIcon();
            changed = true;
        }
        if (changed)
            model.rowChanged(index);
    }
    // Called once for the whole walk, however many kinds changed. Re-sorting in response is
    // harmless to the removal below, which goes by path and not by index.
    if (kindChanged && kindsChanged)
        kindsChanged();
    if (!missing.empty() && removeMissing)
        removeMissing(missing);
}

QImage ResultsVisibleItemsCheck::tintedIcon(const QImage& icon, const QColor& color)
{
    QImage tinted(icon.size(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio copied, the painter works in logical units: a 64 pixel icon at ratio 2 is
    // drawn into a 32 by 32 rectangle and still covers every pixel.
    tinted.setDevicePixelRatio(icon.devicePixelRatio());
    tinted.fill(color);
    QPainter painter(&tinted);
    const QRectF whole(QPointF(0, 0), icon.deviceIndependentSize());
    // The colour stays only where the icon is opaque...
    painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
    painter.drawImage(whole, icon);
    // ...and the icon's own shading shows through it.
    painter.setCompositionMode(QPainter::CompositionMode_Darken);
    // Darken keeps the lower value of each channel: opaque grey 128 over pure red (255, 0, 0)
    // gives (128, 0, 0), while white leaves the red as it is.
    painter.drawImage(whole, icon);
    painter.end();
    return tinted;
}

void ResultsVisibleItemsCheck::animationLoop()
{
    model.clearAnimatedIcons();
    for (const QModelIndex& index : view.visibleRowIndexes()) {
        const std::shared_ptr<UINode> node = model.nodeForIndex(index);
        // Rows that have no image or no colours yet are passed over; a later step picks them up
        // once the check has loaded both.
        if (!node || node->displayImage.isNull() || node->labelColors.empty())
            continue;
        // The position is stored in the node, so the cycle goes on from there at the next step,
        // even after the timer was replaced.
        node->currentColorIndex
            = int(toolbelt::indexAfterWrapping(node->labelColors, node->currentColorIndex));
        const QColor color = node->labelColors[std::size_t(node->currentColorIndex)];
        // The icon is set before dataChanged goes out, since the view may ask for the decoration
        // in response.
        model.setAnimatedIcon(node, tintedIcon(node->displayImage, color));
        // Only the name cell, which holds the icon.
        Q_EMIT model.dataChanged(index, index, { Qt::DecorationRole });
    }
}

void ResultsVisibleItemsCheck::visibleItemsApplicationDidBecomeActiveNotification()
{
    // The old timer goes before the new one is made, so becoming active twice in a row does not
    // double the pace.
    visibleItemsAnimation.reset();
    startTimer();
}

void ResultsVisibleItemsCheck::visibleItemsApplicationDidResignActiveNotification()
{
    visibleItemsAnimation.reset();
}

} // namespace trawler
