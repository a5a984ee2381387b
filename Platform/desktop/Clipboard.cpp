#include "Platform/desktop/Clipboard.h"

#include "Platform/Services.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void SystemClipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(data.release());
}

std::shared_ptr<Clipboard> clipboard()
{
    if (auto made = services().clipboard)
        return made;
    static const auto fallback = std::make_shared<SystemClipboard>();
    return fallback;
}

} // namespace platform
