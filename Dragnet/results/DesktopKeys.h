#pragma once

#include <QKeyEvent>

namespace trawler {

// Shift+F10 asks for the context menu from the keyboard, as the Menu key does: the desktop's
// convention, which Qt leaves to each view (it turns only the Menu key into a context-menu
// event). The result views open their keyboard menu on it.
inline bool isKeyboardMenuKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_F10
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// Escape and Ctrl+W close a window that has no File menu of its own (preferences, help), as they
// close a dialog.
inline bool isCloseWindowKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        || (event.key() == Qt::Key_W && modifiers == Qt::ControlModifier);
}

} // namespace trawler
