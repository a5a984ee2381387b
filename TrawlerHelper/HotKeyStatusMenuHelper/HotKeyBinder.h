#pragma once

#include "TrawlerHelper/HotKeyStatusMenuHelper/KeyGrabber.h"

#include <QKeyCombination>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace helper {

class HelperDefaults;

// Binds hot keys by settings key: the combination is the text stored under that key
// (QKeySequence::PortableText, such as "Ctrl+F1"; only its first combination counts).
class HotKeyBinder {
public:
    HotKeyBinder(const HelperDefaults& defaults, std::unique_ptr<KeyGrabber> grabber);

    // Binds the combination now stored under `key` to `action`, in place of what `key` had.
    // False (logged) when the setting holds no usable key combination.
    bool bind(const QString& key, std::function<void()> action);
    void breakBinding(const QString& key);
    // The combination bound under `key`, if any.
    std::optional<QKeyCombination> binding(const QString& key) const;

    // One key combination with a key that is not a modifier alone, held with Ctrl, Alt or Super
    // unless it is a function key; none otherwise.
    static std::optional<QKeyCombination> shortcutFromText(const QString& text);

    KeyGrabber& grabber() { return *grabber_; }

private:
    const HelperDefaults& defaults_;
    std::unique_ptr<KeyGrabber> grabber_;
    std::map<QString, QKeyCombination> bindings_;
};

} // namespace helper
