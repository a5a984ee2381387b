/*
 * Translates Qt key codes to X key symbols and symbols to their names. Function keys and letters
 * are computed by offset, a table covers the named keys, and the remaining printable Latin-1 keys
 * pass through unchanged.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/KeySymbols.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace helper {

namespace {
    struct KeyAndSymbol {
        Qt::Key key;
        std::uint32_t keysym;
    };
    constexpr KeyAndSymbol specialKeys[] = {
        { Qt::Key_Escape, XK_Escape },
        { Qt::Key_Tab, XK_Tab },
        { Qt::Key_Backtab, XK_ISO_Left_Tab },
        { Qt::Key_Backspace, XK_BackSpace },
        { Qt::Key_Return, XK_Return },
        { Qt::Key_Enter, XK_KP_Enter },
        { Qt::Key_Insert, XK_Insert },
        { Qt::Key_Delete, XK_Delete },
        { Qt::Key_Pause, XK_Pause },
        { Qt::Key_Print, XK_Print },
        { Qt::Key_Home, XK_Home },
        { Qt::Key_End, XK_End },
        { Qt::Key_Left, XK_Left },
        { Qt::Key_Up, XK_Up },
        { Qt::Key_Right, XK_Right },
        { Qt::Key_Down, XK_Down },
        { Qt::Key_PageUp, XK_Prior },
        { Qt::Key_PageDown, XK_Next },
        { Qt::Key_Menu, XK_Menu },
        { Qt::Key_Help, XK_Help },
        { Qt::Key_Space, XK_space },
    };
} // namespace

std::optional<std::uint32_t> keysymForKey(Qt::Key key)
{
    // Both sides number F1 to F35 without gaps, so Key_F5 is XK_F1 + 4, which is XK_F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    // Qt names letters by their capital, but the symbol wanted is the unshifted one: Key_A (0x41)
    // becomes XK_a (0x61). This must come before the Latin-1 range below, which would return the
    // capital.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    for (const auto& special : specialKeys) {
        if (special.key == key)
            return special.keysym;
    }
    // Printable Latin-1 keys carry the same numbers in both.
    if ((key > 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return static_cast<std::uint32_t>(key);
    return std::nullopt;
}

QString keysymName(std::uint32_t keysym)
{
    char name[64];
    // The result is negative for an invalid symbol; the caller then gets an empty string.
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return QString();
    return QString::fromLatin1(name);
}

} // namespace helper
