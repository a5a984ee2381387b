#include "Dragnet/querywindow/PathVC.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/querywindow/BubbleView.h"
#include "Dragnet/querywindow/TaggedTextView.h"
#include "Dragnet/results/UINode.h"
#include "Platform/desktop/FileIcons.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/fs/FileSystemInfo.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/URLExtensions.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPropertyAnimation>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <cmath>

namespace trawler {

const QString PathVC::separator = QStringLiteral("  \u203A       ");
const QString PathVC::firstPrefix = QStringLiteral("       ");

namespace {
    // The text's distance from the view's edges.
    constexpr double insetWidth = 5.0;
    constexpr double insetHeight = 3.0;
    // What each line adds to the font's own line height; the text sits this far below its top.
    constexpr double extraLineHeight = 5.0;
    // Room a segment keeps beyond its text and the separator after it.
    constexpr double separatorSlack = 5.0;

    // The folder that holds `path` ("/" for "/" itself).
    std::string parentFolder(const std::string& path)
    {
        const std::string_view parent = toolbelt::deletingLastPathComponent(path);
        return parent.empty() ? std::string("/") : std::string(parent);
    }

    QStringList componentsBelow(const std::string& folder, const std::string& root)
    {
        if (!platform::pathIsInside(folder, root))
            return QString::fromStdString(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return QString::fromStdString(folder.substr(root.size()))
            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }

    // A name as one run of one line: a line break in a folder's name (Linux allows it) would
    // otherwise start a paragraph of its own in the bar and throw its height off.
    QString oneLine(QString name)
    {
        for (QChar& c : name) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator)
                c = QChar::ReplacementCharacter;
        }
        return toolbelt::withVisibleControls(std::move(name));
    }

    // The name a volume goes by: its label, else its folder's name, else "Root".
    QString volumeName(const std::string& root)
    {
        if (const auto name = platform::fileSystemInfo()->volumeName(root); name && !name->empty())
            return QString::fromStdString(*name);
        const std::string last = toolbelt::lastPathComponent(root);
        if (last.empty() || last == "/")
            return QStringLiteral("Root");
        return QString::fromStdString(last);
    }

    double lineHeightOf(const QFont& font) { return std::ceil(QFontMetricsF(font).lineSpacing()); }

    QFont scaled(QFont font, double size)
    {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * size / PathVC::systemFontSize);
        else
            font.setPixelSize(
                std::max(1, int(std::lround(font.pixelSize() * size / PathVC::systemFontSize))));
        return font;
    }
} // namespace

PathVC::PathVC(QWidget* parent)
    : QWidget(parent)
    , updateQueue(std::make_unique<platform::SerialQueue>("PathVC updateQueue"))
{
    setObjectName(QStringLiteral("PathVC"));
    textView = new TaggedTextView(this);
    textView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(textView, 0, Qt::AlignVCenter);
    resizeTextAreaToFitContent();
}

PathVC::~PathVC()
{
    // A layout under way finishes and queues its result for this object, which drops it as it
    // goes; nothing reaches it afterwards.
    updateQueue->cancelPending();
    updateQueue.reset();
    if (bubbleAnimation)
        bubbleAnimation->stop();
}

QFont PathVC::pathFont() const { return scaled(QApplication::font(), fontSize); }

QFont PathVC::prefixFont() const
{
    static const bool installed
        = QFontDatabase::families().contains(QStringLiteral("Arial Black"), Qt::CaseInsensitive);
    QFont font = QApplication::font();
    if (installed)
        font.setFamily(QStringLiteral("Arial Black"));
    else
        font.setWeight(QFont::Black);
    return scaled(font, fontSize);
}

QString PathVC::lastPath() const
{
    std::lock_guard lock(mutex);
    return lastPath_;
}

void PathVC::update(const std::shared_ptr<UINode>& node, bool inWindowResize)
{
    if (!node) {
        // What is still being laid out belongs to the item no longer shown.
        updateQueue->cancelPending();
        {
            std::lock_guard lock(mutex);
            ++clearings;
            lastPath_.clear();
            lastFolder_.clear();
        }
        textView->clear();
        // The bubble flagged a segment that is gone: it does not fade on over an empty bar.
        if (bubbleAnimation)
            bubbleAnimation->stop();
        if (bubbleView)
            bubbleView->hide();
        return;
    }
    const std::string path = node->path();
    const double width = std::max(0.0, textView->viewport()->width() - 2 * insetWidth);
    const QFont segmentFont = pathFont();
    const QFont iconFont = prefixFont();
    std::uint64_t requestedIn;
    {
        std::lock_guard lock(mutex);
        requestedIn = clearings;
    }
    updateQueue->cancelPending();
    updateQueue->async([this, path, inWindowResize, width, segmentFont, iconFont, requestedIn] {
        QString last;
        std::string lastFolder;
        {
            std::lock_guard lock(mutex);
            last = lastPath_;
            lastFolder = lastFolder_;
        }
        auto built = build(path, inWindowResize, width, last, lastFolder, segmentFont, iconFont);
        if (!built)
            return;
        platform::queueCall(
            this, [this, built = std::move(*built), requestedIn] { apply(built, requestedIn); });
    });
}

int PathVC::firstNonMatchingPathInDisplayString(const QString& oldPath, const QString& newPath)
{
    const QStringList old = oldPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList now = newPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (old.isEmpty())
        return 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (i >= now.size() || now[i] != old[i])
            return static_cast<int>(i);
    }
    return static_cast<int>(old.size());
}

std::vector<std::string> PathVC::allPathsFrom(const std::string& fullPath)
{
    const std::string root = platform::volumeLayout()->volumeRootOf(parentFolder(fullPath));
    std::vector<std::string> paths;
    std::string p = fullPath;
    for (;;) {
        paths.push_back(p);
        const std::string up = parentFolder(p);
        if (p == root || up == p || !platform::pathIsInside(up, root))
            break;
        p = up;
    }
    return { paths.rbegin(), paths.rend() };
}

std::optional<PathVC::BuiltPath> PathVC::build(const std::string& path, bool inWindowResize,
    double availableWidth, const QString& lastPath, const std::string& lastFolder,
    const QFont& pathFont, const QFont& prefixFont)
{
    const auto layout = platform::volumeLayout();
    BuiltPath built;
    // Where the layout keeps the boot volume under the volumes folder, a path outside it is shown
    // on the boot volume; on Linux every path stays as it is.
    const std::string fullPath = layout->locationForm(path);
    built.folder = parentFolder(fullPath);
    // Another item of the folder shown: one comparison, no volume to look up.
    if (!inWindowResize && built.folder == lastFolder && !lastPath.isEmpty())
        return std::nullopt;
    const std::string root = layout->volumeRootOf(built.folder);

    QString volume = volumeName(root);
    volume.replace(QLatin1Char('/'), QChar(0x2215));
    built.segments = QStringList { volume } + componentsBelow(built.folder, root);
    for (QString& segment : built.segments)
        segment = oneLine(segment);
    built.displayPath = built.segments.join(QLatin1Char('/'));

    built.ancestorPaths = allPathsFrom(fullPath);
    const int changed = firstNonMatchingPathInDisplayString(lastPath, built.displayPath);
    if (!inWindowResize && changed < built.segments.size())
        built.flagged = changed;

    const double separatorWidth
        = QFontMetricsF(prefixFont).horizontalAdvance(separator) + separatorSlack;
    const QFontMetricsF metrics(pathFont);
    double running = 0.0;
    for (const QString& segment : built.segments) {
        const double width = metrics.horizontalAdvance(segment) + separatorWidth;
        // Never before the first segment: an empty first line shows nothing.
        const bool wraps = !built.lineBreakBefore.empty() && running + width > availableWidth;
        built.lineBreakBefore.push_back(wraps);
        running = wraps ? width : running + width;
    }
    return built;
}

std::vector<QImage> PathVC::imagesForPathSegments(const std::vector<std::string>& paths)
{
    std::vector<QImage> images;
    images.reserve(paths.size());
    const QSize side(iconSide, iconSide);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QString key = QString::fromStdString(paths[i]);
        auto cached = iconCache.constFind(key);
        if (cached == iconCache.constEnd()) {
            QImage icon;
            if (i == 0) {
                const QIcon volume = SearchLocation::volumeIcon(paths[i]);
                if (!volume.isNull())
                    icon = volume.pixmap(side, devicePixelRatioF()).toImage();
            }
            if (icon.isNull())
                icon = platform::fileIcons()->iconForFile(paths[i], side);
            cached = iconCache.insert(key, icon);
        }
        images.push_back(*cached);
    }
    return images;
}

void PathVC::apply(const BuiltPath& built, std::uint64_t requestedIn)
{
    {
        std::lock_guard lock(mutex);
        if (requestedIn != clearings)
            return;
    }
    const QFont segmentFont = pathFont();
    const QFont iconFont = prefixFont();
    const std::size_t count = static_cast<std::size_t>(built.segments.size());
    // The item itself is no segment: its icon is not needed.
    std::vector<std::string> iconPaths(built.ancestorPaths.begin(),
        built.ancestorPaths.begin() + std::min(count, built.ancestorPaths.size()));
    const std::vector<QImage> icons = imagesForPathSegments(iconPaths);

    QTextDocument* document = textView->document();
    document->clear();
    // One edit block: the document is laid out once at its end, not again after every insertion
    // (a path of a few hundred segments would otherwise hold the GUI thread for a long time).
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setLeftMargin(insetWidth);
    frame.setRightMargin(insetWidth);
    frame.setTopMargin(insetHeight);
    frame.setBottomMargin(insetHeight);
    document->rootFrame()->setFrameFormat(frame);

    QTextBlockFormat lines;
    lines.setLineHeight(lineHeightOf(segmentFont) + extraLineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(lines);
    QString flaggedText;
    for (std::size_t i = 0; i < count; ++i) {
        // Lists that fall short of the segments (a path outside every volume) leave the
        // segment without link or icon.
        const QString link = i < built.ancestorPaths.size()
            ? QString::fromStdString(built.ancestorPaths[i])
            : QString();
        if (i < built.lineBreakBefore.size() && built.lineBreakBefore[i]) {
            QTextCharFormat plain;
            plain.setFont(segmentFont);
            cursor.insertText(QString(QChar::LineSeparator), plain);
        }
        QTextCharFormat prefix;
        prefix.setFont(iconFont);
        if (i < icons.size() && !icons[i].isNull())
            prefix.setProperty(TaggedTextView::ImageKey, icons[i]);
        QTextCharFormat segment;
        segment.setFont(segmentFont);
        if (!link.isEmpty()) {
            for (QTextCharFormat* format : { &prefix, &segment }) {
                format->setAnchor(true);
                format->setAnchorHref(link);
            }
        }
        const QString& text = built.segments[static_cast<qsizetype>(i)];
        if (built.flagged && *built.flagged == static_cast<int>(i)) {
            segment.setProperty(TaggedTextView::HiliteKey, 1);
            flaggedText = text;
        }
        cursor.insertText(i == 0 ? firstPrefix : separator, prefix);
        cursor.insertText(text, segment);
    }
    cursor.endEditBlock();

    resizeTextAreaToFitContent();
    if (!flaggedText.isEmpty())
        showBubble(flaggedText);
    std::lock_guard lock(mutex);
    lastPath_ = built.displayPath;
    lastFolder_ = built.folder;
}

void PathVC::showBubble(const QString& text)
{
    const std::optional<QRectF> tag = textView->firstTagRect();
    if (!tag || !bubbleView)
        return;
    QWidget* content = textView->contentView();
    QWidget* holder = bubbleView->parentWidget();
    QRectF frame = *tag;
    if (holder && holder != content)
        frame.moveTopLeft(holder->mapFrom(content, tag->topLeft().toPoint()));
    if (bubbleAnimation)
        bubbleAnimation->stop();
    bubbleView->setTextFont(pathFont());
    bubbleView->setStringValue(text);
    bubbleView->setGeometry(frame.toAlignedRect());
    bubbleView->setAlphaValue(1.0);
    bubbleView->show();
    bubbleView->raise();
    auto* fade = new QPropertyAnimation(bubbleView, "alphaValue", this);
    fade->setDuration(static_cast<int>(bubbleFadeSeconds * 1000));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QPointer<TaggedTextView> view(textView);
    connect(fade, &QPropertyAnimation::finished, this, [view] {
        if (view)
            view->viewport()->update();
    });
    bubbleAnimation = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

int PathVC::numberOfLines(const TaggedTextView* view)
{
    if (!view)
        return 0;
    QTextDocument* document = view->document();
    if (document->isEmpty())
        return 0;
    // Lays the text out now if it was not yet.
    document->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (const QTextLayout* layout = block.layout())
            lines += layout->lineCount();
    }
    return lines;
}

int PathVC::heightForLines(int lines, double lineHeight)
{
    lines = std::max(lines, 1);
    return static_cast<int>(std::lround((lineHeight + 3.0) * lines + (lines == 1 ? 16.0 : 18.0)));
}

void PathVC::placeOver(QWidget* contentContainer, BubbleView* bubble)
{
    aboveContentContainer = contentContainer;
    bubbleView = bubble;
}

void PathVC::resizeTextAreaToFitContent()
{
    const int lines = std::max(numberOfLines(textView), 1);
    const double lineHeight = lineHeightOf(pathFont());
    const int height = heightForLines(lines, lineHeight);
    Logger::LogFunc(QStringLiteral("infoAreaSize: ") + QString::number(height));
    const int delta = this->height() - height;
    Logger::LogFunc(QStringLiteral("delta: ") + QString::number(delta));
    // The text view holds the text alone, centred in the bar.
    const double textHeight = textView->document()->documentLayout()->documentSize().height();
    textView->setFixedHeight(std::min(height, static_cast<int>(std::ceil(textHeight))));
    setFixedHeight(height);
    Q_EMIT textAreaResized();
}

} // namespace trawler
