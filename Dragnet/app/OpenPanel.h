#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace trawler {

// What the preference panes ask of a dialog that chooses folders or files.
struct OpenPanelOptions {
    QString title;
    bool canChooseDirectories = false;
    // For folders, Qt's own dialog takes the desktop's place: the desktop's chooses one.
    bool allowsMultipleSelection = false;
};

// Runs the dialog modally over `parent`; the chosen items, or an empty list when cancelled.
// Panes hold it as a member, so that tests answer in its place.
using OpenPanel = std::function<QList<QUrl>(QWidget* parent, const OpenPanelOptions& options)>;

QList<QUrl> runOpenPanel(QWidget* parent, const OpenPanelOptions& options);

// The dialog `runOpenPanel` runs, made and not yet shown; and what it was accepted with.
std::unique_ptr<QFileDialog> makeOpenPanel(QWidget* parent, const OpenPanelOptions& options);
QList<QUrl> chosenItems(const QFileDialog& dialog);

} // namespace trawler
