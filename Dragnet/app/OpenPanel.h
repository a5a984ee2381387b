#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace trawler {

// What the preference panes ask of a dialog that chooses folders or files.
struct OpenPanelOptions {
    QString title;
    bool canChooseDirectories = false;
    // Where the desktop's own dialog chooses one folder at a time, one folder is chosen.
    bool allowsMultipleSelection = false;
};

// Runs the dialog modally over `parent`; the chosen items, or an empty list when cancelled.
// Panes hold it as a member, so that tests answer in its place.
using OpenPanel = std::function<QList<QUrl>(QWidget* parent, const OpenPanelOptions& options)>;

QList<QUrl> runOpenPanel(QWidget* parent, const OpenPanelOptions& options);

} // namespace trawler
