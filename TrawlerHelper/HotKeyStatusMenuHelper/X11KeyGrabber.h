#pragma once

#include "TrawlerHelper/HotKeyStatusMenuHelper/KeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <map>
#include <vector>
#include <xcb/xcb.h>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace helper {

// Hot keys on an X server: a passive grab of the key on every root window, once for each state
// of CapsLock and NumLock (they count as modifiers there), and the presses read from Qt's own
// connection before Qt sees them.
class X11KeyGrabber final : public KeyGrabber, public QAbstractNativeEventFilter {
public:
    // Nothing when the application does not run on an X server.
    static std::unique_ptr<X11KeyGrabber> make();
    ~X11KeyGrabber() override;

    void grab(
        const QString& id, QKeyCombination combination, std::function<void()> pressed) override;
    void ungrab(const QString& id) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X modifier bits of Qt's modifiers (Alt is Mod1, Meta the Super key on Mod4).
    static std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers);

private:
    struct Binding {
        QKeyCombination combination;
        std::uint16_t modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
        std::function<void()> pressed;
    };

    explicit X11KeyGrabber(xcb_connection_t* connection);
    bool grabKeys(Binding& binding);
    void ungrabKeys(const Binding& binding);

    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_;
    std::vector<xcb_window_t> roots_;
    std::map<QString, Binding> bindings_;
};

} // namespace helper
