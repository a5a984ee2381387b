#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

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
    // session bus: without the name nobody could ever find or quit this copy. Once registered,
    // the loss of the bus (the session ended, or the private bus of ./run.sh went with Trawler)
    // asks the agent to quit for the same reason.
    bool registerOnBus();
    static constexpr int connectionCheckMs = 1000;

public Q_SLOTS:
    Q_SCRIPTABLE void Quit();

Q_SIGNALS:
    void quitRequested();

private:
    void checkConnection();

    bool registered_ = false;
    QTimer connectionCheck_;
};

} // namespace helper
