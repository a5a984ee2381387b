#pragma once

#include "Dragnet/core/Logger.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QPlainTextEdit;
class QWidget;

namespace trawler {

// The log window: today's log as it was when the window first showed, then every line at the
// moment it is logged, also while the window is closed. One for the rest of the run, kept by the
// application delegate; GUI thread only.
class LogWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 760;
    static constexpr int defaultHeight = 460;

    LogWindowController();
    ~LogWindowController() override;

    // Loads the window the first time, then makes it the key window in front.
    void showWindow();
    // One new line, as the log made it (date, message, line break).
    void addToLogString(const QString& s);

    QWidget* window() const { return window_.get(); }
    bool isWindowLoaded() const { return loaded; }
    QPlainTextEdit* logTextView = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void scrollToEnd();

    // The log holds its listeners weakly; this one lives as long as the controller.
    class Listener;
    std::shared_ptr<Listener> listener;
    std::unique_ptr<QWidget> window_;
    bool loaded = false;
};

} // namespace trawler
