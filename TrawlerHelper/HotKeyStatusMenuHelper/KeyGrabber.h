#pragma once

#include <QKeyCombination>
#include <QString>
#include <functional>
#include <memory>

namespace helper {

// A system-wide key combination: the display server (or the desktop) hands presses of it to
// the agent whichever window has the focus.
class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;

    // Asks for `combination` under `id`, replacing what `id` had. `pressed` runs on the main
    // thread at each press until `ungrab(id)`. A refusal is logged; `id` then gets no presses.
    virtual void grab(const QString& id, QKeyCombination combination, std::function<void()> pressed)
        = 0;
    virtual void ungrab(const QString& id) = 0;

    // The grabber for the display the application runs on: a key grab on an X server, the
    // desktop's global-shortcuts portal on Wayland, otherwise one that only logs that there is
    // no hot key.
    static std::unique_ptr<KeyGrabber> forCurrentDisplay();
};

// Where no hot key can be had: every request is logged and nothing is ever pressed.
class UnavailableKeyGrabber final : public KeyGrabber {
public:
    explicit UnavailableKeyGrabber(QString reason);
    void grab(
        const QString& id, QKeyCombination combination, std::function<void()> pressed) override;
    void ungrab(const QString&) override { }

private:
    QString reason_;
};

} // namespace helper
