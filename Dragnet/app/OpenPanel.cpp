#include "Dragnet/app/OpenPanel.h"

#include <QDir>
#include <QFileDialog>

namespace trawler {

QList<QUrl> runOpenPanel(QWidget* parent, const OpenPanelOptions& options)
{
    QFileDialog dialog(parent, options.title, QDir::homePath());
    if (options.canChooseDirectories) {
        // A folder dialog chooses one folder: neither Qt's own nor the desktop's can select
        // several folders in one go.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

} // namespace trawler
