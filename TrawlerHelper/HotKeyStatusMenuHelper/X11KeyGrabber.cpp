/*
 * Registers hot keys with the X server and runs their actions when the presses arrive. grab()
 * turns a Qt combination into modifier bits and key codes, requests them for each lock state on
 * each root window, and stores the binding under its id only if every request succeeded. Presses
 * come back through nativeEventFilter(), which matches them against bindings_; the same filter
 * follows keyboard remaps by grabbing the stored bindings again. All of this runs over the
 * connection that Qt's application interface supplies, with a key symbol table that the object
 * allocates and frees itself.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/X11KeyGrabber.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/KeySymbols.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <cstdlib>
#include <xcb/xcb_keysyms.h>

namespace helper {

namespace {
    // CapsLock and NumLock: a grab must hold whatever their state.
    constexpr std::uint16_t lockMasks[]
        = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
    // The state bits a press is compared on. Lock and pointer button bits are left out, so they
    // cannot spoil a match.
    constexpr std::uint16_t meaningfulMask
        = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    // The core protocol's BadAccess code: another client already holds the same key and modifiers
    // on that window.
    constexpr std::uint8_t badAccess = 10;

    QString text(QKeyCombination combination)
    {
        return QKeySequence(combination).toString(QKeySequence::PortableText);
    }

} // namespace

std::unique_ptr<X11KeyGrabber> X11KeyGrabber::make()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The interface may exist without a connection (the offscreen platform).
    if (!x11 || !x11->connection())
        return nullptr;
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(x11->connection()));
}

X11KeyGrabber::X11KeyGrabber(xcb_connection_t* connection)
    : connection_(connection)
    , symbols_(xcb_key_symbols_alloc(connection))
{
    // One root window per screen of the display.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        roots_.push_back(it.data->root);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11KeyGrabber::~X11KeyGrabber()
{
    if (auto* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    for (const auto& [id, binding] : bindings_)
        ungrabKeys(binding);
    // The ungrab requests are only buffered until this flush. The connection itself stays open, as
    // it belongs to Qt.
    xcb_flush(connection_);
    xcb_key_symbols_free(symbols_);
}

std::uint16_t X11KeyGrabber::modifierMask(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

void X11KeyGrabber::grab(
    const QString& id, QKeyCombination combination, std::function<void()> pressed)
{
    // The old binding goes first, so if the new grab fails the id is left with no hot key at all.
    ungrab(id);
    Binding binding;
    binding.combination = combination;
    binding.modifiers = modifierMask(combination.keyboardModifiers());
    binding.pressed = std::move(pressed);
    if (grabKeys(binding))
        bindings_.emplace(id, std::move(binding));
}

bool X11KeyGrabber::grabKeys(Binding& binding)
{
    const auto keysym = keysymForKey(binding.combination.key());
    if (!keysym) {
        SystemLog::write(QStringLiteral("The hot key %1 has no key on this keyboard.")
                             .arg(text(binding.combination)));
        return false;
    }
    binding.keycodes.clear();
    // One symbol can sit on several key codes. The list ends with XCB_NO_SYMBOL and is the
    // caller's to free.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, *keysym)) {
        for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
            binding.keycodes.push_back(*code);
        std::free(codes);
    }
    if (binding.keycodes.empty()) {
        SystemLog::write(QStringLiteral("The hot key %1 has no key on this keyboard.")
                             .arg(text(binding.combination)));
        return false;
    }
    // All requests are sent before the first is checked, which saves a wait for the server on
    // each. One root and two key codes make 1 * 2 * 4 = 8 cookies.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : roots_) {
        for (xcb_keycode_t keycode : binding.keycodes) {
            for (std::uint16_t locks : lockMasks)
                cookies.push_back(xcb_grab_key_checked(connection_, 1, root,
                    binding.modifiers | locks, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int failure = 0;
    // The loop goes on after a failure, since an unchecked error would stay with the connection;
    // the first code is the one reported.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            failure = failure ? failure : error->error_code;
            std::free(error);
        }
    }
    if (failure == 0)
        return true;
    // Half a grab would fire only with some lock states: give back what was had. The round trip
    // makes sure the server has let go by the time the failure is reported.
    ungrabKeys(binding);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (failure == badAccess)
        SystemLog::write(QStringLiteral("The hot key %1 is taken by another program.")
                             .arg(text(binding.combination)));
    else
        SystemLog::write(QStringLiteral("The hot key %1 could not be had (X error %2).")
                             .arg(text(binding.combination))
                             .arg(failure));
    return false;
}

// Uses the key codes stored in the binding, not the current keyboard layout. Ungrabbing a
// combination this client does not hold has no effect, so it also serves after a partly failed
// grab.
void X11KeyGrabber::ungrabKeys(const Binding& binding)
{
    for (xcb_window_t root : roots_) {
        for (xcb_keycode_t keycode : binding.keycodes) {
            for (std::uint16_t locks : lockMasks)
                xcb_ungrab_key(connection_, keycode, root, binding.modifiers | locks);
        }
    }
}

void X11KeyGrabber::ungrab(const QString& id)
{
    const auto it = bindings_.find(id);
    if (it == bindings_.end())
        return;
    ungrabKeys(it->second);
    xcb_flush(connection_);
    bindings_.erase(it);
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events made with SendEvent; without it 0x82 reads as 2, a key press.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        xcb_refresh_keyboard_mapping(symbols_, mapping);
        // The keys may sit on other key codes now: grab them again where they are.
        if (mapping->request == XCB_MAPPING_KEYBOARD) {
            for (auto it = bindings_.begin(); it != bindings_.end();) {
                // Must come before grabKeys(), which overwrites the old key codes. A binding that
                // cannot be grabbed again is dropped for good, and a later remap does not bring it
                // back.
                ungrabKeys(it->second);
                it = grabKeys(it->second) ? std::next(it) : bindings_.erase(it);
            }
        }
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    for (const auto& [id, binding] : bindings_) {
        // Control with NumLock on gives state 0x14; masked with 0x4D it is 0x04, equal to the
        // stored Control bit. Extra modifiers such as Shift make the match fail.
        if ((press->state & meaningfulMask) != binding.modifiers)
            continue;
        for (xcb_keycode_t keycode : binding.keycodes) {
            if (keycode == press->detail) {
                // A copy: the action may change the bindings.
                const std::function<void()> pressed = binding.pressed;
                pressed();
                // Leaves at once, because the action may have invalidated the loop's iterator.
                // True keeps the press from Qt.
                return true;
            }
        }
    }
    return false;
}

} // namespace helper
