/*
 * Shows a folder of HTML pages in a two-pane window and keeps one shared instance from show()
 * until the window closes. A new instance builds its widgets, then reads, sorts and lists the
 * pages; selecting the first row loads its page through the list's signal. Row i of the list
 * stands for helpFiles[i], so both must keep the same order. Closing passes through the event
 * filter, which drops the shared pointer and defers deletion of the object that owns the window.
 */
#include "Dragnet/querywindow/HelpWindow.h"
#include "Dragnet/results/DesktopKeys.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>

namespace trawler {

QString HelpWindow::helpFilesFolder = QStringLiteral(":/HelpFiles");

namespace {
    // A QPointer turns null by itself when its object is destroyed, so callers see either a live
    // window or null.
    QPointer<HelpWindow>& sharedWindow()
    {
        static QPointer<HelpWindow> window;
        return window;
    }

    // What follows the last dot of a name ("" without one).
    QString extensionOf(const QString& name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : name.mid(dot + 1);
    }

    QString withoutExtension(const QString& name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? name : name.left(dot);
    }

    // A decimal integer with an optional sign and nothing else; absent otherwise.
    std::optional<long long> decimalInteger(const QString& text)
    {
        qsizetype at = 0;
        bool negative = false;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            negative = text[at++] == u'-';
        if (at == text.size())
            return std::nullopt;
        long long value = 0;
        for (; at < text.size(); ++at) {
            const char16_t digit = text[at].unicode();
            if (digit < u'0' || digit > u'9')
                return std::nullopt;
            // Tests before multiplying, since signed overflow is undefined: value * 10 + digit
            // fits exactly when value is at most (max - digit) / 10. A number too large counts as
            // no number.
            if (value > (std::numeric_limits<long long>::max() - (digit - u'0')) / 10)
                return std::nullopt;
            value = value * 10 + (digit - u'0');
        }
        return negative ? -value : value;
    }

    QUrl pageUrl(const QString& path)
    {
        // Qt resource paths need the qrc scheme in a URL: ":/HelpFiles/Basics.2.html" becomes
        // "qrc:/HelpFiles/Basics.2.html".
        if (path.startsWith(QLatin1Char(':')))
            return QUrl(QStringLiteral("qrc") + path);
        return QUrl::fromLocalFile(path);
    }

    // Headings, lists and example queries in the palette's colours (the pages name none).
    const char* const pageStyle = R"(
        body { margin: 0; }
        h1 { font-size: x-large; margin-bottom: 10px; }
        h2 { font-size: large; margin-top: 18px; margin-bottom: 6px; }
        p, li { margin-bottom: 6px; }
        code { font-family: monospace; }
        td { padding: 3px 14px 3px 0; vertical-align: top; }
    )";
} // namespace

HelpWindow::HelpWindow()
    : window_(std::make_unique<QWidget>())
{
    setObjectName(QStringLiteral("HelpWindow"));
    window_->setObjectName(QStringLiteral("HelpWindowWindow"));
    window_->setWindowTitle(QStringLiteral("Trawler Help"));
    window_->resize(860, 600);
    window_->setMinimumSize(520, 320);
    // The window is a plain QWidget, so its close and key events reach this object through the
    // filter.
    window_->installEventFilter(this);

    splitView = new QSplitter(Qt::Horizontal, window_.get());
    splitView->setChildrenCollapsible(false);
    tableView = new QListWidget(splitView);
    tableView->setObjectName(QStringLiteral("pageTitle"));
    tableView->setMinimumWidth(minimumListWidth);
    tableView->setMaximumWidth(maximumListWidth);
    tableView->setFrameShape(QFrame::NoFrame);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without a frame the titles would touch the window's edges.
    tableView->setSpacing(3);
    textView = new QTextBrowser(splitView);
    textView->setObjectName(QStringLiteral("helpPage"));
    textView->setOpenExternalLinks(true);
    textView->setFrameShape(QFrame::NoFrame);
    textView->document()->setDocumentMargin(15);
    textView->document()->setDefaultStyleSheet(QString::fromLatin1(pageStyle));
    // Adding the list first makes it index 0 and the page index 1, which the stretch factors and
    // sizes below rely on.
    splitView->addWidget(tableView);
    splitView->addWidget(textView);
    // Resizing the window resizes the page; the list keeps its width.
    splitView->setStretchFactor(0, 0);
    splitView->setStretchFactor(1, 1);
    splitView->setSizes({ 220, 640 });

    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitView);

    connect(tableView, &QListWidget::currentRowChanged, this, [this] { showSelectedHelpFile(); });
    // A link from one page to another selects that page in the list.
    connect(textView, &QTextBrowser::sourceChanged, this, [this](const QUrl& source) {
        for (qsizetype row = 0; row < helpFiles.size(); ++row)
            if (pageUrl(helpFiles[row]) == source && tableView->currentRow() != row) {
                // Without the blocker, the row change would call showSelectedHelpFile() in the
                // middle of this navigation, setting the source again and resetting the scroll
                // position.
                const QSignalBlocker quiet(tableView);
                tableView->setCurrentRow(static_cast<int>(row));
            }
    });
}

HelpWindow::~HelpWindow() = default;

HelpWindow* HelpWindow::show()
{
    QPointer<HelpWindow>& window = sharedWindow();
    if (!window) {
        // The object has no parent; windowWillClose() is what schedules its deletion.
        window = new HelpWindow;
        window->windowDidLoad();
    }
    window->window_->show();
    window->window_->raise();
    window->window_->activateWindow();
    return window;
}

HelpWindow* HelpWindow::shared() { return sharedWindow(); }

long long HelpWindow::pageOrderKey(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // "Basics.2.html" loses "html", and the "2" after the remaining dot gives 2. "Basics.html"
    // leaves nothing after a dot and gives 1000, so a page numbered above 1000 sorts after the
    // unnumbered ones.
    return decimalInteger(extensionOf(withoutExtension(name))).value_or(1000);
}

QString HelpWindow::pageTitle(const QString& fileName)
{
    QString title = withoutExtension(QFileInfo(fileName).fileName());
    // At most two parts are cut: "Basics.2.html" becomes "Basics", and "A.B.2.html" becomes "A.B".
    if (title.contains(QLatin1Char('.')))
        title = withoutExtension(title);
    return title;
}

QStringList HelpWindow::sortedPages(QStringList fileNames)
{
    std::stable_sort(fileNames.begin(), fileNames.end(), [](const QString& a, const QString& b) {
        const long long keyA = pageOrderKey(a), keyB = pageOrderKey(b);
        if (keyA != keyB)
            return keyA < keyB;
        // Equal numbers fall back to the file name, compared case-sensitively, so the order does
        // not depend on how the folder was read.
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return fileNames;
}

void HelpWindow::windowDidLoad()
{
    // Hidden entries are no pages; a missing folder lists nothing.
    const QDir folder(helpFilesFolder);
    QStringList found;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        found.append(entry.filePath());
    // Must be filled before a row is selected, because the selection handler looks the page up
    // here.
    helpFiles = sortedPages(found);

    tableView->clear();
    for (const QString& page : std::as_const(helpFiles))
        tableView->addItem(pageTitle(page));
    if (!helpFiles.isEmpty())
        tableView->setCurrentRow(0);
}

void HelpWindow::showSelectedHelpFile()
{
    const int row = tableView->currentRow();
    // The row is -1 when nothing is selected, as after the list is cleared.
    if (row < 0 || row >= helpFiles.size())
        return;
    textView->setSource(pageUrl(helpFiles[row]));
    textView->verticalScrollBar()->setValue(0);
}

void HelpWindow::windowWillClose()
{
    // Cleared at once, so a show() that comes before the deferred deletion builds a new window
    // instead of reviving this one.
    if (sharedWindow() == this)
        sharedWindow() = nullptr;
    // Not now: the window is still inside its own close handling.
    deleteLater();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get() && event->type() == QEvent::Close) {
        windowWillClose();
        // Returning false lets the widget handle the close itself.
        return false;
    }
    // Escape and Ctrl+W close the window, as they close Preferences: the window has no File
    // menu whose Close Window would.
    if (watched == window_.get() && event->type() == QEvent::KeyPress
        && isCloseWindowKey(*static_cast<QKeyEvent*>(event))) {
        // Sends a Close event back through this filter, so the keys and the window's own close
        // button share the cleanup above.
        window_->close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace trawler
