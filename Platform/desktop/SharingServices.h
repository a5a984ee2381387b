#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace platform {

// One way of sharing files that the desktop offers.
struct SharingService {
    QString identifier;
    QString title;
    // A theme icon name.
    QString iconName;

    bool operator==(const SharingService&) const = default;
};

// The sharing services of the desktop. GUI thread.
class SharingServices {
public:
    virtual ~SharingServices() = default;

    // The services that can share these items, in the order to show them; may be empty.
    virtual std::vector<SharingService> sharingServicesForItems(const QList<QUrl>& items) = 0;
    // When no service can share these items: why, in a few words for a disabled menu item
    // (empty: nothing to say).
    virtual QString whyNoService(const QList<QUrl>& items)
    {
        (void)items;
        return {};
    }
    // Shares the items; false, with `error` saying why, when the service could not be started.
    virtual bool perform(const SharingService& service, const QList<QUrl>& items, QString& error)
        = 0;
};

// E-mail through xdg-email, where it is installed, for local files (not folders): each file is
// attached as an argument of its own.
class SystemSharingServices final : public SharingServices {
public:
    static inline const QString emailIdentifier = QStringLiteral("email");

    // `mailProgram`: the xdg-email program to look for.
    explicit SystemSharingServices(QString mailProgram = QStringLiteral("xdg-email"));

    std::vector<SharingService> sharingServicesForItems(const QList<QUrl>& items) override;
    QString whyNoService(const QList<QUrl>& items) override;
    bool perform(const SharingService& service, const QList<QUrl>& items, QString& error) override;

    // The mail program's arguments for these files.
    static QStringList emailArguments(const QList<QUrl>& items);

private:
    QString mailProgram_;
};

// The current implementation, from the service registry (the system one when none is set).
std::shared_ptr<SharingServices> sharingServices();

} // namespace platform
