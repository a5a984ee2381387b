/*
 * Connects a query window's selection to the shared preview panel. The panel calls begin, which
 * installs this object as delegate and data source, then asks for the item count and for items by
 * index, and calls end when control passes on. Rows are fetched from the provider at each request,
 * so nothing here has to follow the selection.
 */
#include "Dragnet/querywindow/PreviewLink.h"

#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/results/UINode.h"

#include <QKeyEvent>

namespace trawler {

PreviewLink::PreviewLink(PreviewProvider provider, QObject* parent)
    : QObject(parent)
    , provider(std::move(provider))
{
}

void PreviewLink::showQuickLookPanel()
{
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    if (panel->isVisible())
        panel->orderOut();
    else
        panel->makeKeyAndOrderFront(this);
}

// The existence test comes first because asking for the shared panel would create it.
void PreviewLink::windowBecameActive()
{
    // The panel follows the query window in front, as the selection it shows does.
    if (PreviewPanel::sharedPreviewPanelExists())
        PreviewPanel::sharedPreviewPanel()->updateController(this);
}

bool PreviewLink::acceptsPreviewPanelControl(PreviewPanel*) { return true; }

void PreviewLink::beginPreviewPanelControl(PreviewPanel* panel)
{
    panel_ = panel;
    panel->setDelegate(this);
    panel->setDataSource(this);
}

void PreviewLink::endPreviewPanelControl(PreviewPanel*) { panel_ = nullptr; }

int PreviewLink::numberOfPreviewItems(PreviewPanel*)
{
    return static_cast<int>(provider.previewRows().size());
}

std::optional<PreviewItem> PreviewLink::previewItemAt(PreviewPanel*, int index)
{
    // The rows may have changed since they were counted, so the index is checked against this
    // fresh list.
    const auto rows = provider.previewRows();
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size())
        return std::nullopt;
    const auto& row = rows[static_cast<std::size_t>(index)];
    return PreviewItem { row->path(), row->fileURL() };
}

bool PreviewLink::handle(PreviewPanel* panel, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return true;
    provider.passKeyPress(*static_cast<QKeyEvent*>(event));
    // The key may have moved the selection, so the panel asks for its item again.
    panel->reloadData();
    return true;
}

} // namespace trawler
