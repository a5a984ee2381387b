/*
 * Loads the stored value before connecting the toggle handler, so setting the initial state
 * neither writes the setting nor calls `changed`.
 */
#include "Dragnet/results/PreferenceCheckBox.h"

#include "Platform/foundation/UserDefaults.h"

namespace trawler {

PreferenceCheckBox::PreferenceCheckBox(const QString& title, const QString& key, QWidget* parent)
    : QCheckBox(title, parent)
    , key_(key)
{
    setObjectName(key);
    const auto defaults = platform::UserDefaults::standard();
    // Without a settings object the box starts unchecked.
    setChecked(defaults && defaults->boolForKey(key));
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (const auto defaults = platform::UserDefaults::standard())
            defaults->setBool(on, key_);
        if (changed)
            changed();
    });
}

} // namespace trawler
