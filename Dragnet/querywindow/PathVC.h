#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QPropertyAnimation;

namespace platform {
class SerialQueue;
}

namespace trawler {

class BubbleView;
class TaggedTextView;

// The strip of a query window that shows where the selected result lies: the folders from its
// volume down to the one that holds it, each segment a link with the folder's icon before it
// (Root › home › anna › Documents). When the selection moves to another folder, the first
// segment that differs is flagged with a bubble that fades out over 2 s. The strip wraps onto as
// many lines as the path needs; the results area beside it gives up or takes back the height.
//
// The path is laid out on the bar's own serial queue and shown on the GUI thread, where its icons
// are made (the icon theme belongs to it).
class PathVC : public QWidget {
    Q_OBJECT
public:
    // The text sizes are given relative to a system font of this size, and scaled to the desktop's.
    static constexpr double systemFontSize = 13.0;
    static constexpr double bubbleFadeSeconds = 2.0;
    static constexpr int iconSide = 14;
    // Two blanks, the › and seven blanks: the room for the next segment's icon.
    static const QString separator;
    // The first segment's prefix: room for the volume's icon.
    static const QString firstPrefix;

    // One path as the layout step made it.
    struct BuiltPath {
        // The segments joined by "/" (a "/" inside a volume's name shows as "∕").
        QString displayPath;
        // The folder that holds the item, in full.
        std::string folder;
        // The volume's name, then each folder below it down to `folder`.
        QStringList segments;
        // Whether a line break comes before segment i.
        std::vector<bool> lineBreakBefore;
        // The volume root, each deeper folder, the item itself last: entry i is segment i's link.
        std::vector<std::string> ancestorPaths;
        // The segment that differs from the path shown before, when it is to be flagged.
        std::optional<int> flagged;
    };

    explicit PathVC(QWidget* parent = nullptr);
    ~PathVC() override;

    // Shows the folder of the node's item. Without a node the bar is emptied at once (and what
    // was still being laid out is dropped). With one, the path is laid out on `updateQueue` for
    // the width the text has now, and shown later on the GUI thread; an item in the folder shown
    // already changes nothing unless `inWindowResize`, which lays the same path out again
    // without flagging anything.
    void update(const std::shared_ptr<UINode>& node, bool inWindowResize);
    // Fits the bar's height to the lines of its text; the window's layout gives the rest of the
    // height to the results.
    void resizeTextAreaToFitContent();
    // The bar's height for a number of lines (0 counts as 1) of a font with this line height.
    static int heightForLines(int lines, double lineHeight);
    static int numberOfLines(const TaggedTextView* view);

    // The index of the first segment of `newPath` that differs from `oldPath` (both display
    // paths); 0 for an empty old path, the old path's segment count when the new path only goes
    // on from it or goes up.
    static int firstNonMatchingPathInDisplayString(const QString& oldPath, const QString& newPath);
    // The volume root of the folder that holds `fullPath`, each deeper folder, `fullPath` last.
    static std::vector<std::string> allPathsFrom(const std::string& fullPath);
    // The icon of each path (14 × 14), through `iconCache`; the first one, a volume's root, as the
    // desktop shows volumes. GUI thread.
    std::vector<QImage> imagesForPathSegments(const std::vector<std::string>& paths);

    // The layout step, on any thread: nothing when the folder is the one last shown and the
    // update is not for a resize.
    static std::optional<BuiltPath> build(const std::string& path, bool inWindowResize,
        double availableWidth, const QString& lastPath, const std::string& lastFolder,
        const QFont& pathFont, const QFont& prefixFont);

    QFont pathFont() const;
    QFont prefixFont() const;
    // The display path last shown; empty when the bar is empty.
    QString lastPath() const;

    // The bar takes its height changes from `contentContainer` (the results list's container)
    // and shows its bubble in `bubble`.
    void placeOver(QWidget* contentContainer, BubbleView* bubble);

    WeakContentController delegate;
    QPointer<BubbleView> bubbleView;
    // The view whose height the bar's changes are taken from (the results list's container).
    QPointer<QWidget> aboveContentContainer;
    TaggedTextView* textView = nullptr;
    const double fontSize = 11.0;
    // Icons already made, by path; kept for the life of the window.
    QHash<QString, QImage> iconCache;
    std::unique_ptr<platform::SerialQueue> updateQueue;
    QPointer<QPropertyAnimation> bubbleAnimation;

Q_SIGNALS:
    // The bar was fitted to its text again.
    void textAreaResized();

private:
    void apply(const BuiltPath& built, std::uint64_t requestedIn);
    void showBubble(const QString& text);

    mutable std::mutex mutex;
    // Guarded by `mutex`: written on the GUI thread, read by the layout step.
    QString lastPath_;
    std::string lastFolder_;
    // Counts the times the bar was emptied; a layout requested before the last one is dropped.
    std::uint64_t clearings = 0;
};

} // namespace trawler
