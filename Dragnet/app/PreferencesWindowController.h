#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace trawler {

class ColumnsVC;
class GeneralVC;
class IgnoreItemsVC;
class PreferencesTabController;
class RemberedFoldersVC;

// The preference window: one window with a tab per pane, at most one at a time, made when it is
// first shown and released when it closes (so every pane reads its settings afresh next time).
// It announces preference changes with the local notification "preferencesDidChange": when the
// window has loaded, whenever a pane reports a change, and when it closes. Escape and Ctrl+W close
// it. GUI thread only.
class PreferencesWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 620;
    static constexpr int defaultHeight = 460;

    // The open window's controller; null while no preference window is open.
    static PreferencesWindowController* shared();
    // Makes the window when there is none, and brings it to the front.
    static PreferencesWindowController* show();
    // The same, on the tab with this identifier (for example "ignored").
    static PreferencesWindowController* show(const QString& tabIdentifier);

    QWidget* window() const { return window_; }
    PreferencesTabController* tabController() const { return tabController_; }
    GeneralVC* generalVC() const;
    RemberedFoldersVC* rememberedFoldersVC() const;
    IgnoreItemsVC* ignoreItemsVC() const;
    ColumnsVC* columnsVC() const;

    // A pane's setting changed and must take effect now.
    void changedPreference();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PreferencesWindowController(QWidget* window);
    void windowDidLoad();
    void windowWillClose();

    QWidget* window_;
    PreferencesTabController* tabController_ = nullptr;
};

} // namespace trawler
