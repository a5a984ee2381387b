#include "Dragnet/app/OpenPanel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>

namespace trawler {

std::unique_ptr<QFileDialog> makeOpenPanel(QWidget* parent, const OpenPanelOptions& options)
{
    auto dialog = std::make_unique<QFileDialog>(parent, options.title, QDir::homePath());
    if (!options.canChooseDirectories) {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
        return dialog;
    }
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (options.allowsMultipleSelection) {
        // The desktop's folder dialogs choose one folder; Qt's own chooses several once its
        // list and detail views select several.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
            if (view->objectName() == QLatin1String("listView")
                || view->objectName() == QLatin1String("treeView"))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    return dialog;
}

QList<QUrl> chosenItems(const QFileDialog& dialog)
{
    // A folder dialog accepts with the first folder alone; the views still hold all of them.
    QList<QUrl> chosen;
    for (const QString& path : dialog.selectedFiles())
        chosen.append(QUrl::fromLocalFile(path));
    return chosen;
}

QList<QUrl> runOpenPanel(QWidget* parent, const OpenPanelOptions& options)
{
    const std::unique_ptr<QFileDialog> dialog = makeOpenPanel(parent, options);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return chosenItems(*dialog);
}

} // namespace trawler
