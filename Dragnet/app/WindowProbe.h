#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace trawler {

class QueryWindowController;

// A read-only view of what the windows show, for the tests that drive the real program on an X
// server with real keys and clicks and must know when the window has reached a state. It exists
// only when the environment holds `environmentVariable`: it then answers `State` on the session
// bus (object `objectPath` of the application's own bus name) with one JSON text. It changes
// nothing and draws nothing. GUI thread only.
class WindowProbe : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.bluepine.Trawler.WindowProbe")
public:
    static constexpr const char* environmentVariable = "TRAWLER_WINDOW_PROBE";
    static inline const QString objectPath = QStringLiteral("/WindowProbe");

    // Makes the probe when the environment asks for it; it lives until the application ends.
    static void installIfRequested();

    // The state as `State` gives it (tests of the probe call it directly).
    static QString stateJson();

    // Starts counting a window's searches and list changes; done for every new window.
    static void watch(QueryWindowController& window);

public Q_SLOTS:
    Q_SCRIPTABLE QString State();

private:
    WindowProbe() = default;
};

} // namespace trawler
