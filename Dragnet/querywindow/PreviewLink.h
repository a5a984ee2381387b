#pragma once

#include "Dragnet/querywindow/PreviewPanelInterfaces.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

namespace trawler {

class UINode;

// What the preview link needs of its window; each part is asked when the panel asks.
struct PreviewProvider {
    // The rows the panel shows: the selected rows of the list shown, or the selected cards.
    std::function<std::vector<std::shared_ptr<UINode>>()> previewRows;
    // Hands a key pressed in the panel to the result view shown.
    std::function<void(const QKeyEvent& key)> passKeyPress;
};

// How a query window takes charge of the shared preview panel: it opens and closes the panel
// for the window, and while it has control it is the panel's data source (the window's
// selected results) and delegate (the keys pressed in the panel go back to the results, so
// that the selection moves while the panel is up). The panel is placed beside the window this
// object belongs to (its nearest widget parent). GUI thread only.
class PreviewLink : public QObject,
                    public PreviewPanelController,
                    public PreviewPanelDataSource,
                    public PreviewPanelDelegate {
    Q_OBJECT
    Q_INTERFACES(trawler::PreviewPanelController trawler::PreviewPanelDataSource
            trawler::PreviewPanelDelegate)
public:
    explicit PreviewLink(PreviewProvider provider, QObject* parent = nullptr);

    // Opens the shared panel for this window's selected results, or closes it when it is open.
    void showQuickLookPanel();
    // Takes the shown panel over, as the window becomes the active one.
    void windowBecameActive();

    // The panel while this link controls it.
    PreviewPanel* quicklookPanel() const { return panel_; }
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    // The selected rows of the list shown, or the selected cards; a right-clicked row outside
    // the selection does not count.
    int numberOfPreviewItems(PreviewPanel* panel) override;
    std::optional<PreviewItem> previewItemAt(PreviewPanel* panel, int index) override;
    // Keys pressed in the panel go to the result view shown; every event counts as handled.
    bool handle(PreviewPanel* panel, QEvent* event) override;

private:
    PreviewProvider provider;
    QPointer<PreviewPanel> panel_;
};

} // namespace trawler
