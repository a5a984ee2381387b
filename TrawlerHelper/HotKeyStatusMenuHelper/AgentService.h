#pragma once

#include <QObject>
#include <QString>

namespace helper {

// The agent on the session bus: it owns its bundle identifier as bus name, which is how Trawler
// tells that it runs and how a second copy knows to leave, and it exports Quit at "/".
class AgentService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", TRAWLER_HELPER_BUNDLE_ID)
public:
    static inline const QString serviceName = QStringLiteral(TRAWLER_HELPER_BUNDLE_ID);

    explicit AgentService(QObject* parent = nullptr);
    ~AgentService() override;

    // Claims the name. False, with the reason logged, when another copy owns it or there is no
    // session bus: without the name nobody could ever find or quit this copy.
    bool registerOnBus();

public Q_SLOTS:
    Q_SCRIPTABLE void Quit();

Q_SIGNALS:
    void quitRequested();

private:
    bool registered_ = false;
};

} // namespace helper
