#include "TrawlerHelper/HotKeyStatusMenuHelper/HotKeyBinder.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/HelperDefaults.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QKeySequence>

namespace helper {

HotKeyBinder::HotKeyBinder(const HelperDefaults& defaults, std::unique_ptr<KeyGrabber> grabber)
    : defaults_(defaults)
    , grabber_(std::move(grabber))
{
}

std::optional<QKeyCombination> HotKeyBinder::shortcutFromText(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    switch (combination.key()) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return std::nullopt;
    default:
        break;
    }
    if (combination.key() == Qt::Key(0))
        return std::nullopt;
    // A grab takes the key from every application: a key typed alone (Escape, a letter, Shift
    // and a letter) would never reach another window again. Function keys are free for it.
    const bool functionKey = combination.key() >= Qt::Key_F1 && combination.key() <= Qt::Key_F35;
    if (!functionKey
        && !(combination.keyboardModifiers()
            & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    return combination;
}

bool HotKeyBinder::bind(const QString& key, std::function<void()> action)
{
    breakBinding(key);
    const auto text = defaults_.stringForKey(key);
    const auto combination = text ? shortcutFromText(*text) : std::nullopt;
    if (!combination) {
        // An empty text is a cleared shortcut: nothing to bind, nothing to report.
        if (!text || !text->isEmpty())
            SystemLog::write(
                QStringLiteral("The hot key setting \"%1\" holds no key combination.").arg(key));
        return false;
    }
    bindings_[key] = *combination;
    grabber_->grab(key, *combination, std::move(action));
    return true;
}

void HotKeyBinder::breakBinding(const QString& key)
{
    if (bindings_.erase(key) > 0)
        grabber_->ungrab(key);
}

std::optional<QKeyCombination> HotKeyBinder::binding(const QString& key) const
{
    const auto it = bindings_.find(key);
    if (it == bindings_.end())
        return std::nullopt;
    return it->second;
}

} // namespace helper
