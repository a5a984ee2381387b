/*
 * Offers e-mail as a sharing service by starting an external mail program with the files attached.
 * Listing, explaining a refusal and performing rest on the same two conditions: every item is an
 * existing local file, and the program can be found. Nothing is remembered between the calls, so
 * each one looks at the disk again.
 */
#include "Platform/desktop/SharingServices.h"

#include "Platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {
    bool allAreLocalFiles(const QList<QUrl>& items)
    {
        // The loop below would accept an empty list, so it is refused first.
        if (items.isEmpty())
            return false;
        // One unsuitable item rejects the whole selection. A link to a file passes, since isFile()
        // follows links.
        for (const QUrl& item : items) {
            if (!item.isLocalFile() || !QFileInfo(item.toLocalFile()).isFile())
                return false;
        }
        return true;
    }
} // namespace

SystemSharingServices::SystemSharingServices(QString mailProgram)
    : mailProgram_(std::move(mailProgram))
{
}

std::vector<SharingService> SystemSharingServices::sharingServicesForItems(const QList<QUrl>& items)
{
    std::vector<SharingService> services;
    if (allAreLocalFiles(items) && !QStandardPaths::findExecutable(mailProgram_).isEmpty())
        services.push_back(
            { emailIdentifier, QStringLiteral("Email"), QStringLiteral("mail-message-new") });
    return services;
}

QString SystemSharingServices::whyNoService(const QList<QUrl>& items)
{
    if (!allAreLocalFiles(items))
        return QStringLiteral("Only files can be shared");
    if (QStandardPaths::findExecutable(mailProgram_).isEmpty())
        return QStringLiteral("No e-mail program (install xdg-utils)");
    return {};
}

QStringList SystemSharingServices::emailArguments(const QList<QUrl>& items)
{
    // Files "/a" and "/b" give: --attach /a --attach /b.
    QStringList arguments;
    for (const QUrl& item : items)
        arguments << QStringLiteral("--attach") << item.toLocalFile();
    return arguments;
}

bool SystemSharingServices::perform(
    const SharingService& service, const QList<QUrl>& items, QString& error)
{
    // Checked again here, as a file may have gone since the services were listed.
    if (service.identifier != emailIdentifier || !allAreLocalFiles(items)) {
        error = QStringLiteral("These items cannot be shared this way.");
        return false;
    }
    const QString program = QStandardPaths::findExecutable(mailProgram_);
    if (program.isEmpty()) {
        error = QStringLiteral("“%1” is not installed.").arg(mailProgram_);
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(emailArguments(items));
    process.setWorkingDirectory(QDir::homePath());
    // True means only that the program started; what becomes of the mail is not known here.
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

std::shared_ptr<SharingServices> sharingServices()
{
    if (auto sharing = services().sharingServices)
        return sharing;
    static const auto fallback = std::make_shared<SystemSharingServices>();
    return fallback;
}

} // namespace platform
