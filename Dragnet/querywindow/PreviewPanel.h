#pragma once

#include "Dragnet/querywindow/PreviewContent.h"
#include "Dragnet/querywindow/PreviewPanelInterfaces.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTextBrowser;
class QToolButton;

namespace platform {
class SerialQueue;
}

namespace trawler {

class PreviewImageView;

// The one preview panel of the application: a floating tool window beside the query window that
// shows the selected results one at a time: pictures, texts, pages and Markdown documents, and
// for anything else the large icon with the name, kind, size and dates.
//
// Like a system panel it is shared and has no items of its own: whoever takes control of it
// (a `PreviewPanelController`) becomes its data source, which it asks for the items on every
// `reloadData()`, and its delegate, which gets the keys pressed in it. Items are read on a
// queue of its own; what arrives for an item no longer shown is dropped. GUI thread only.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    ~PreviewPanel() override;

    // The panel, made on first use.
    static PreviewPanel* sharedPreviewPanel();
    static bool sharedPreviewPanelExists();
    // Drops the reads not begun and waits for the one under way.
    void stopReading();
    // Waits until every read asked for so far has ended; what they found then waits on the GUI
    // thread's queue.
    void waitForReads();

    // Shows the panel (beside the window of `controller`, or of the widget it belongs to, when it
    // was hidden) and hands control to `controller` when it accepts. The keyboard stays where
    // it is.
    void makeKeyAndOrderFront(QObject* controller);
    // Hides the panel; control ends.
    void orderOut();
    // While the panel is shown, hands control to `controller` when it accepts (the query window
    // that became active).
    void updateController(QObject* controller);
    QObject* currentController() const { return controller; }

    // Set by the controller when it takes control.
    void setDataSource(QObject* source) { dataSource = source; }
    void setDelegate(QObject* newDelegate) { delegate = newDelegate; }

    // Asks the data source again for the items, and shows the current one.
    void reloadData();
    int numberOfItems() const { return itemCount; }
    int currentPreviewItemIndex() const { return currentIndex; }
    void setCurrentPreviewItemIndex(int index);
    std::optional<PreviewItem> currentPreviewItem() const { return shownItem; }
    // How the current item is shown; nothing while it is being read or no item is there.
    std::optional<PreviewContent::Kind> shownKind() const { return kindShown; }

Q_SIGNALS:
    // The current item is on screen as `shownKind()` says.
    void previewShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PreviewPanel();
    void takeControl(QObject* newController);
    void endControl();
    void placeBeside(QWidget* window);
    void showNothing();
    void updateBar();
    void load(const PreviewItem& item);
    void display(unsigned long generation, const PreviewContent& content);
    void showInformation(const PreviewItem& item);
    void watchKeys(QWidget* widget);

    QPointer<QObject> controller;
    QPointer<QObject> dataSource;
    QPointer<QObject> delegate;
    QMetaObject::Connection controllerGone;

    int itemCount = 0;
    int currentIndex = 0;
    std::optional<PreviewItem> shownItem;
    std::optional<PreviewContent::Kind> kindShown;
    // Which read the panel waits for; earlier ones are dropped when they arrive.
    unsigned long generation = 0;
    std::unique_ptr<platform::SerialQueue> loadQueue;

    QToolButton* previousButton = nullptr;
    QToolButton* nextButton = nullptr;
    QLabel* titleLabel = nullptr;
    QToolButton* openButton = nullptr;
    QStackedWidget* pages = nullptr;
    QLabel* nothingPage = nullptr;
    PreviewImageView* imageView = nullptr;
    QTextBrowser* textView = nullptr;
    QWidget* informationPage = nullptr;
    QLabel* informationIcon = nullptr;
    QLabel* informationName = nullptr;
    QLabel* informationLines = nullptr;
    QLabel* footnote = nullptr;
};

} // namespace trawler
