#pragma once

#include <QObject>
#include <QUrl>

#include <optional>
#include <string>

class QEvent;

namespace trawler {

class PreviewPanel;

// One item the preview panel shows: the file's path as the file system has it, and its URL.
struct PreviewItem {
    std::string path;
    QUrl url;

    bool operator==(const PreviewItem& other) const { return path == other.path; }
};

// Who takes charge of the shared preview panel when it opens: the panel asks, and the one that
// accepts becomes its data source and delegate until control ends.
class PreviewPanelController {
public:
    virtual ~PreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(PreviewPanel* panel) = 0;
    virtual void beginPreviewPanelControl(PreviewPanel* panel) = 0;
    virtual void endPreviewPanelControl(PreviewPanel* panel) = 0;
};

// The items the panel shows.
class PreviewPanelDataSource {
public:
    virtual ~PreviewPanelDataSource() = default;
    virtual int numberOfPreviewItems(PreviewPanel* panel) = 0;
    // The item at `index`; nothing for an index outside the items.
    virtual std::optional<PreviewItem> previewItemAt(PreviewPanel* panel, int index) = 0;
};

// Takes the events made in the panel that the panel does not handle itself (its key presses).
class PreviewPanelDelegate {
public:
    virtual ~PreviewPanelDelegate() = default;
    // True when the event was handled.
    virtual bool handle(PreviewPanel* panel, QEvent* event) = 0;
};

} // namespace trawler

#define PreviewPanelController_iid "com.bluepine.Trawler.PreviewPanelController"
Q_DECLARE_INTERFACE(trawler::PreviewPanelController, PreviewPanelController_iid)
#define PreviewPanelDataSource_iid "com.bluepine.Trawler.PreviewPanelDataSource"
Q_DECLARE_INTERFACE(trawler::PreviewPanelDataSource, PreviewPanelDataSource_iid)
#define PreviewPanelDelegate_iid "com.bluepine.Trawler.PreviewPanelDelegate"
Q_DECLARE_INTERFACE(trawler::PreviewPanelDelegate, PreviewPanelDelegate_iid)
