#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

namespace helper {

// The X key symbol of a Qt key (the same numbers serve on Wayland); none for keys that have no
// symbol here.
std::optional<std::uint32_t> keysymForKey(Qt::Key key);
// The symbol's name, as in "F1", "a" or "Return".
QString keysymName(std::uint32_t keysym);

} // namespace helper
