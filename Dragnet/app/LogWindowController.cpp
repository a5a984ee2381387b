/*
 * Shows the log in a read-only text window and keeps it up to date. The first showWindow() runs
 * windowDidLoad(), which loads the existing log and then registers the listener; from then on a
 * logged line travels from the Logger through Listener to addToLogString(), which appends it and
 * scrolls down. Before that first show, no lines are received.
 */
#include "Dragnet/app/LogWindowController.h"

#include "Dragnet/results/DesktopKeys.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

namespace trawler {

// Separates what the log refers to from the controller itself. The QPointer turns null when the
// controller is destroyed, so a call that still reaches the listener then does nothing.
class LogWindowController::Listener final : public LogDelegate {
public:
    explicit Listener(LogWindowController* owner)
        : owner(owner)
    {
    }
    void addToLogString(const QString& s) override
    {
        if (owner)
            owner->addToLogString(s);
    }
    QPointer<LogWindowController> owner;
};

LogWindowController::LogWindowController()
    : listener(std::make_shared<Listener>(this))
    , window_(std::make_unique<QWidget>())
{
    setObjectName(QStringLiteral("LogWindowController"));
    window_->setObjectName(QStringLiteral("LogWindow"));
    window_->setWindowTitle(QStringLiteral("Log"));
    window_->resize(defaultWidth, defaultHeight);
    logTextView = new QPlainTextEdit(window_.get());
    logTextView->setObjectName(QStringLiteral("logTextView"));
    logTextView->setReadOnly(true);
    logTextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logTextView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logTextView);
    // The window is a plain QWidget without key handling of its own, so the controller watches its
    // events.
    window_->installEventFilter(this);
}

// Defined here because the unique_ptr needs the complete QWidget type to delete it, and the header
// only declares that type.
LogWindowController::~LogWindowController() = default;

void LogWindowController::showWindow()
{
    if (!loaded)
        windowDidLoad();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LogWindowController::windowDidLoad()
{
    // Keeps later calls of showWindow() from loading the text and registering the listener again.
    loaded = true;
    if (const auto contents = Logger::shared().logContents(); contents && !contents->isEmpty())
        logTextView->setPlainText(*contents);
    // Registered after the load, because setPlainText() replaces the whole text and would wipe out
    // lines appended earlier.
    Logger::shared().addDelegate(listener);
    scrollToEnd();
}

void LogWindowController::addToLogString(const QString& s)
{
    // A plain-text view: the line is inserted as text, in the view's own font and colours.
    QTextCursor end(logTextView->document());
    end.movePosition(QTextCursor::End);
    end.insertText(s);
    scrollToEnd();
}

bool LogWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Escape and Ctrl+W close the window, as they close Preferences and Help: it has no File
    // menu whose Close Window would. The read-only text leaves both keys to the window.
    if (watched == window_.get() && event->type() == QEvent::KeyPress
        && isCloseWindowKey(*static_cast<QKeyEvent*>(event))) {
        window_->close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LogWindowController::scrollToEnd()
{
    // Moving the view's own cursor also drops any selection the user had made.
    logTextView->moveCursor(QTextCursor::End);
    logTextView->verticalScrollBar()->setValue(logTextView->verticalScrollBar()->maximum());
}

} // namespace trawler
