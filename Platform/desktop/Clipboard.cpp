/*
 * Offers copied files in the formats that text fields and file managers read, and hands them to
 * the clipboard from the registry or, failing that, to Qt's.
 */
#include "Platform/desktop/Clipboard.h"

#include "Platform/Services.h"
#include "Platform/desktop/FileUri.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void SystemClipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    // The cast also gives null when there is no application object at all. On this return `data`
    // is freed by its unique_ptr.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Qt takes ownership of the data, hence `release()`.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(data.release());
}

std::unique_ptr<QMimeData> copiedFiles(const std::vector<std::string>& paths, const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    if (paths.empty())
        return data;
    QByteArray uriList;
    QByteArray gnome = QByteArrayLiteral("copy");
    for (const std::string& path : paths) {
        const QByteArray uri = fileUriFromPath(path);
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
    }
    data->setData(QStringLiteral("text/uri-list"), uriList);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setData(QStringLiteral("application/x-kde-cutselection"), QByteArrayLiteral("0"));
    return data;
}

std::shared_ptr<Clipboard> clipboard()
{
    if (auto made = services().clipboard)
        return made;
    static const auto fallback = std::make_shared<SystemClipboard>();
    return fallback;
}

} // namespace platform
