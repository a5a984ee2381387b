/*
 * Shows one item at a time of whatever its controller's data source offers, on one of four stacked
 * pages. Taking control installs the source; `reloadData` then fetches the current item and, if it
 * changed, `load` reads it on the panel's queue and hands the result to `display`. The generation
 * counter ties the two ends together: whatever makes a running read obsolete raises it, and
 * `display` drops results with an older number. Control must be taken and the panel shown before
 * `reloadData`, which does nothing while the panel is hidden.
 */
#include "Dragnet/querywindow/PreviewPanel.h"

#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/UINode.h"
#include "Platform/desktop/DesktopServices.h"
#include "Platform/desktop/FileIcons.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Toolbelt/StringExtensions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <sys/stat.h>

namespace trawler {

// The picture of an image item, drawn as large as it fits and never larger than its pixels.
class PreviewImageView : public QWidget {
public:
    using QWidget::QWidget;

    void setImage(QImage newImage)
    {
        image = std::move(newImage);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (image.isNull())
            return;
        // The picture's pixels are converted to logical units, so at a ratio of 2 a picture 1120
        // pixels wide takes 560 units. The room leaves 12 units on each side: at a ratio of 1, an
        // 800 × 600 picture in a 424 × 324 view is drawn at 400 × 300 from (12, 12).
        const QSizeF own = QSizeF(image.size()) / devicePixelRatioF();
        const QSizeF room = QSizeF(size()) - QSizeF(24, 24);
        QSizeF drawn = own;
        if (own.width() > room.width() || own.height() > room.height())
            drawn = own.scaled(room, Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }

private:
    QImage image;
};

namespace {
    // The guarded pointer turns null when the panel is deleted, so a later request makes a new
    // panel instead of returning a dead one.
    QPointer<PreviewPanel>& sharedPanel()
    {
        static QPointer<PreviewPanel> panel;
        return panel;
    }

    // A page found on disk may name other files: only pictures beside it are read, and only
    // modest ones, so that a page cannot make the panel read a device or a huge file.
    class PreviewTextBrowser : public QTextBrowser {
    public:
        using QTextBrowser::QTextBrowser;
        static constexpr qint64 resourceLimit = 8 * 1024 * 1024;

    protected:
        QVariant loadResource(int type, const QUrl& name) override
        {
            if (type != QTextDocument::ImageResource)
                return {};
            // Relative names are resolved against the base URL that `display` sets; a name that
            // leads to a network address is not local and yields nothing.
            const QUrl resolved = document()->baseUrl().resolved(name);
            if (!resolved.isLocalFile())
                return {};
            const QByteArray path = QFile::encodeName(resolved.toLocalFile());
            struct stat item { };
            if (::stat(path.constData(), &item) != 0 || !S_ISREG(item.st_mode)
                || item.st_size > resourceLimit)
                return {};
            return QImage(resolved.toLocalFile());
        }
    };

    QToolButton* barButton(const char* icon, const QString& text, QWidget* parent)
    {
        auto* button = new QToolButton(parent);
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        button->setText(text);
        button->setToolTip(text);
        button->setAutoRaise(true);
        return button;
    }

    QString displayName(const PreviewItem& item)
    {
        const std::string::size_type slash = item.path.find_last_of('/');
        return toolbelt::withVisibleControls(QFile::decodeName(QByteArray::fromStdString(
            slash == std::string::npos ? item.path : item.path.substr(slash + 1))));
    }
} // namespace

PreviewPanel::PreviewPanel()
    : QWidget(nullptr, Qt::Tool)
    , loadQueue(std::make_unique<platform::SerialQueue>("PreviewPanel loadQueue"))
{
    setObjectName(QStringLiteral("PreviewPanel"));
    setWindowTitle(QStringLiteral("Preview"));
    // Like a system panel it never takes the keyboard from the result list it shows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(560, 620);
    setMinimumSize(280, 240);

    previousButton = barButton("go-previous", QStringLiteral("Previous Item"), this);
    nextButton = barButton("go-next", QStringLiteral("Next Item"), this);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("previewTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setMinimumWidth(80);
    // The title's own width is ignored by the layout, so a long file name is cut off rather than
    // widening the panel.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    openButton = barButton("document-open", QStringLiteral("Open"), this);
    openButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(previousButton, &QToolButton::clicked, this,
        [this] { setCurrentPreviewItemIndex(currentIndex - 1); });
    connect(nextButton, &QToolButton::clicked, this,
        [this] { setCurrentPreviewItemIndex(currentIndex + 1); });
    // The item is looked up at the click, so the button opens what the panel shows then, not what
    // it showed when it was built.
    connect(openButton, &QToolButton::clicked, this, [this] {
        if (shownItem)
            platform::desktopServices()->openUrl(shownItem->url);
    });
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(previousButton);
    bar->addWidget(nextButton);
    bar->addWidget(titleLabel, 1);
    bar->addWidget(openButton);

    pages = new QStackedWidget(this);
    nothingPage = new QLabel(QStringLiteral("No Selection"), pages);
    nothingPage->setAlignment(Qt::AlignCenter);
    nothingPage->setForegroundRole(QPalette::PlaceholderText);
    imageView = new PreviewImageView(pages);
    imageView->setObjectName(QStringLiteral("previewImage"));
    textView = new PreviewTextBrowser(pages);
    textView->setObjectName(QStringLiteral("previewText"));
    // A click on a link in a page must not replace the previewed document with the link's target.
    textView->setOpenLinks(false);
    textView->setFrameShape(QFrame::NoFrame);

    informationPage = new QWidget(pages);
    informationPage->setObjectName(QStringLiteral("previewInformation"));
    informationPage->setBackgroundRole(QPalette::Base);
    informationPage->setAutoFillBackground(true);
    informationIcon = new QLabel(informationPage);
    informationIcon->setAlignment(Qt::AlignCenter);
    informationName = new QLabel(informationPage);
    informationName->setTextFormat(Qt::PlainText);
    informationName->setAlignment(Qt::AlignCenter);
    informationName->setWordWrap(true);
    QFont bold = informationName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    informationName->setFont(bold);
    informationLines = new QLabel(informationPage);
    informationLines->setTextFormat(Qt::PlainText);
    informationLines->setAlignment(Qt::AlignCenter);
    informationLines->setWordWrap(true);
    auto* information = new QVBoxLayout(informationPage);
    information->setContentsMargins(24, 24, 24, 24);
    information->addStretch(2);
    information->addWidget(informationIcon);
    information->addSpacing(12);
    information->addWidget(informationName);
    information->addSpacing(6);
    information->addWidget(informationLines);
    information->addStretch(3);

    pages->addWidget(nothingPage);
    pages->addWidget(imageView);
    pages->addWidget(textView);
    pages->addWidget(informationPage);

    footnote = new QLabel(this);
    footnote->setForegroundRole(QPalette::PlaceholderText);
    footnote->setContentsMargins(8, 2, 8, 4);
    footnote->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(pages, 1);
    layout->addWidget(footnote);

    // This must come after the children are built: the filter is installed on the widgets that
    // exist now, and one added later would keep its keys to itself.
    watchKeys(this);
    showNothing();
}

PreviewPanel::~PreviewPanel()
{
    // No read may outlive the panel it reports to.
    loadQueue->cancelPending();
    loadQueue.reset();
}

// Raising the generation makes `display` drop a result that was already posted; the wait then
// covers the read that may still be running.
void PreviewPanel::stopReading()
{
    ++generation;
    loadQueue->cancelPending();
    loadQueue->waitUntilIdle();
}

void PreviewPanel::waitForReads() { loadQueue->waitUntilIdle(); }

PreviewPanel* PreviewPanel::sharedPreviewPanel()
{
    QPointer<PreviewPanel>& panel = sharedPanel();
    if (!panel) {
        panel = new PreviewPanel;
        // The panel has no parent to delete it, so the application's quit does. Using the panel as
        // the connection's context ends the connection if the panel goes earlier.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                panel.data(), [] { delete sharedPanel().data(); });
        // Without a quit (a test, an exit from main) the panel outlives the application: its
        // read must not still run while the program's globals go.
        static const bool stopsAtTheEnd = [] {
            qAddPostRoutine([] {
                if (PreviewPanel* left = sharedPanel())
                    left->stopReading();
            });
            return true;
        }();
        Q_UNUSED(stopsAtTheEnd);
    }
    return panel;
}

bool PreviewPanel::sharedPreviewPanelExists() { return !sharedPanel().isNull(); }

void PreviewPanel::makeKeyAndOrderFront(QObject* newController)
{
    // If the new controller declines, the former one stays in control and the panel still comes up
    // with its items.
    takeControl(newController);
    if (!isVisible()) {
        // A controller that is no widget belongs to one: the panel goes beside that one's window.
        QObject* owner = newController;
        // A preview link, for example, is a plain object, so its parents are climbed until a
        // widget is found. Without one the panel is shown where it is.
        while (owner && !owner->isWidgetType())
            owner = owner->parent();
        if (owner)
            placeBeside(static_cast<QWidget*>(owner)->window());
        show();
    }
    raise();
    // This follows `show()` because a hidden panel ignores the request.
    reloadData();
}

void PreviewPanel::orderOut()
{
    endControl();
    hide();
}

// Unlike `makeKeyAndOrderFront`, this never opens the panel: a window that becomes active takes
// over a panel that is up and leaves a closed one closed.
void PreviewPanel::updateController(QObject* newController)
{
    if (!isVisible() || newController == controller)
        return;
    takeControl(newController);
    reloadData();
}

void PreviewPanel::takeControl(QObject* newController)
{
    if (newController == controller)
        return;
    // Consent is asked before the former controller is released, so a refusal leaves everything as
    // it was.
    auto* candidate = qobject_cast<PreviewPanelController*>(newController);
    if (!candidate || !candidate->acceptsPreviewPanelControl(this))
        return;
    endControl();
    controller = newController;
    // A window that closes takes its items with it.
    controllerGone = connect(newController, &QObject::destroyed, this, [this] {
        dataSource = nullptr;
        delegate = nullptr;
        hide();
    });
    // The call comes last because the controller installs its source and delegate in it, and
    // `endControl` above would have cleared them.
    candidate->beginPreviewPanelControl(this);
}

void PreviewPanel::endControl()
{
    // The connection is cut first, or the later destruction of a former controller would hide the
    // panel while another one is using it. On the first call there is no connection yet, and the
    // disconnect has no effect.
    disconnect(controllerGone);
    if (auto* current = qobject_cast<PreviewPanelController*>(controller.data()))
        current->endPreviewPanelControl(this);
    controller = nullptr;
    dataSource = nullptr;
    delegate = nullptr;
    // The next showing reads its item afresh.
    ++generation;
    loadQueue->cancelPending();
    // With no item remembered, `reloadData` finds a difference even for the same path and loads it
    // again.
    shownItem.reset();
    kindShown.reset();
}

void PreviewPanel::placeBeside(QWidget* window)
{
    if (!window)
        return;
    // Asking for the id creates the native window; before the first showing there would otherwise
    // be no window handle to give a transient parent.
    winId();
    if (QWindow* own = windowHandle())
        own->setTransientParent(window->windowHandle());
    const QRect frame = window->frameGeometry();
    const QScreen* screen = window->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    // The place to the right is tried first, then the left, then the screen's right edge. With a
    // screen from 0 to 1919, a panel 560 wide and a window from 800 to 1599, the right would end
    // at 2171, so x becomes 800 − 12 − 560 = 228. For a window from 100 to 1499 the left gives
    // −472, so the panel overlaps it at 1919 − 560 = 1359.
    QPoint at(frame.right() + 12, frame.top());
    if (room.isValid()) {
        if (at.x() + width() > room.right())
            at.setX(frame.left() - 12 - width());
        if (at.x() < room.left())
            at.setX(room.right() - width());
        // If the panel is taller than the screen, the inner maximum keeps the upper bound from
        // falling below the lower one, which `std::clamp` does not allow, and the panel starts at
        // the top.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
}

void PreviewPanel::reloadData()
{
    if (!isVisible())
        return;
    auto* source = qobject_cast<PreviewPanelDataSource*>(dataSource.data());
    itemCount = source ? std::max(0, source->numberOfPreviewItems(this)) : 0;
    // The position survives a change of selection as far as it can: index 4 with three items left
    // becomes 2, and with none it becomes 0.
    currentIndex = std::clamp(currentIndex, 0, std::max(0, itemCount - 1));
    // A count above zero implies that there is a source, so the pointer is not tested again.
    const std::optional<PreviewItem> item
        = itemCount > 0 ? source->previewItemAt(this, currentIndex) : std::nullopt;
    if (!item) {
        showNothing();
        return;
    }
    // An unchanged item is not read again, so a key that leaves the selection alone neither
    // flickers nor loses the scroll position. The bar is still updated, since the item's place or
    // the count may have changed.
    const bool same = shownItem && *shownItem == *item;
    shownItem = item;
    updateBar();
    if (!same)
        load(*item);
}

void PreviewPanel::setCurrentPreviewItemIndex(int index)
{
    // Indexes outside the list are ignored rather than wrapped, so stepping past either end does
    // nothing.
    if (index < 0 || index >= itemCount || index == currentIndex)
        return;
    currentIndex = index;
    reloadData();
}

void PreviewPanel::showNothing()
{
    // A read still under way must not replace the empty page when it finishes.
    ++generation;
    shownItem.reset();
    kindShown.reset();
    itemCount = std::max(itemCount, 0);
    pages->setCurrentWidget(nothingPage);
    footnote->hide();
    updateBar();
}

void PreviewPanel::updateBar()
{
    const bool several = itemCount > 1;
    previousButton->setVisible(several);
    nextButton->setVisible(several);
    previousButton->setEnabled(currentIndex > 0);
    nextButton->setEnabled(currentIndex + 1 < itemCount);
    openButton->setEnabled(shownItem.has_value());
    if (!shownItem) {
        titleLabel->clear();
        setWindowTitle(QStringLiteral("Preview"));
        return;
    }
    const QString name = displayName(*shownItem);
    setWindowTitle(name);
    QString title = name;
    // The index counts from 0 and the title from 1: index 1 of three items reads "2 of 3". The
    // name is joined on after the numbers are filled in, so a "%1" in a file name stays as it is.
    if (several)
        title += QStringLiteral("  \u2014  %1 of %2").arg(currentIndex + 1).arg(itemCount);
    titleLabel->setText(title);
    titleLabel->setToolTip(toolbelt::withVisibleControls(
        QFile::decodeName(QByteArray::fromStdString(shownItem->path))));
}

void PreviewPanel::load(const PreviewItem& item)
{
    // The number taken here travels with the read and is compared when it comes back. Raising it
    // also makes obsolete a read that has already started and can no longer be cancelled.
    const unsigned long wanted = ++generation;
    kindShown.reset();
    loadQueue->cancelPending();
    // Pictures are decoded for the room the panel has, in device pixels.
    QSize box = (pages->size() * devicePixelRatioF()).expandedTo(QSize(512, 512));
    // The box is at least 512 pixels each way, so a picture read in a small panel has some detail
    // left when the panel grows; it is not read again on a resize. The path and the box are copied
    // into the task, so the read does not touch the panel's changing state.
    loadQueue->async([this, wanted, path = item.path, box] {
        PreviewContent content = PreviewContent::load(path, box);
        // The panel joins this queue before it goes, so it is still there to be told.
        platform::queueCall(
            this, [this, wanted, content = std::move(content)] { display(wanted, content); });
    });
}

// If read 5 is still running when the selection moves and starts read 6, the result of 5 arrives
// with the wrong number and is dropped. This keeps a slow file from covering a newer one.
void PreviewPanel::display(unsigned long wanted, const PreviewContent& content)
{
    if (wanted != generation || !shownItem)
        return;
    // The note belongs to the former item, and the cases below bring it back just for pictures and
    // cut texts.
    footnote->hide();
    switch (content.kind) {
    case PreviewContent::Kind::image: {
        QImage image = content.image;
        image.setDevicePixelRatio(devicePixelRatioF());
        imageView->setImage(std::move(image));
        pages->setCurrentWidget(imageView);
        // The note gives the picture's own size, not that of the reduced copy on screen.
        footnote->setText(QStringLiteral("%1 \u00D7 %2 pixels")
                              .arg(content.imageSize.width())
                              .arg(content.imageSize.height()));
        footnote->show();
        break;
    }
    case PreviewContent::Kind::plainText:
    case PreviewContent::Kind::html:
    case PreviewContent::Kind::markdown: {
        const QString folder = QFileInfo(shownItem->url.toLocalFile()).absolutePath();
        // The base must be set before the text, which may ask for its pictures by relative name.
        // The final slash marks the folder as such: "a.png" from "/x/y/" is "/x/y/a.png", while
        // from "/x/y" it would be "/x/a.png".
        textView->document()->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
        if (content.kind == PreviewContent::Kind::plainText) {
            textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            textView->setPlainText(content.text);
        } else {
            // The same view serves all texts, so the fixed font left by a plain one has to be
            // undone.
            textView->setFont(QFont());
            if (content.kind == PreviewContent::Kind::html)
                textView->setHtml(content.text);
            else
                textView->setMarkdown(content.text);
        }
        textView->verticalScrollBar()->setValue(0);
        textView->horizontalScrollBar()->setValue(0);
        pages->setCurrentWidget(textView);
        if (content.truncated) {
            footnote->setText(QStringLiteral("Only the first 256 KB of the file are shown."));
            footnote->show();
        }
        break;
    }
    case PreviewContent::Kind::information:
        showInformation(*shownItem);
        break;
    }
    // The kind is recorded before the signal, so that a receiver that looks at the panel finds it
    // up to date.
    kindShown = content.kind;
    Q_EMIT previewShown();
}

void PreviewPanel::showInformation(const PreviewItem& item)
{
    const QImage icon = platform::fileIcons()->iconForFile(item.path, QSize(128, 128));
    informationIcon->setPixmap(QPixmap::fromImage(icon));
    informationName->setText(displayName(item));
    // A temporary row is made from the path so that the lines read as the results view words them.
    // Its kind is set before the lines are asked for.
    UINode row(item.path);
    row.setKindField();
    QStringList lines { ResultsCollectionVC::stringLineOne(row),
        ResultsCollectionVC::stringLineTwo(row), ResultsCollectionVC::stringLineThree(row) };
    // Lines with nothing to say are removed so that they leave no gaps in the joined text.
    lines.removeAll(QString());
    informationLines->setText(lines.join(QLatin1Char('\n')));
    pages->setCurrentWidget(informationPage);
}

void PreviewPanel::watchKeys(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool PreviewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Plain Escape is taken before the delegate sees it, so it closes the panel even when
        // nobody is in control; with a modifier it goes on like other keys.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            orderOut();
            return true;
        }
        // The delegate's answer decides whether the key stops here. A preview link claims every
        // event, so the arrow keys move the selection in the results instead of scrolling the
        // text.
        if (auto* handler = qobject_cast<PreviewPanelDelegate*>(delegate.data()))
            return handler->handle(this, event);
    }
    return QWidget::eventFilter(watched, event);
}

// Closing by the window's own button does not pass through `orderOut`, so control is given up here
// as well.
void PreviewPanel::closeEvent(QCloseEvent* event)
{
    endControl();
    QWidget::closeEvent(event);
}

} // namespace trawler
