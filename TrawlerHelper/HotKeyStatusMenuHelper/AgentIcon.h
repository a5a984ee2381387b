#pragma once

#include <QIcon>

namespace helper {

// The agent's own icon, 16 by 16 points (a magnifying glass), drawn at 16 and 32 pixels so
// that it stays sharp on scaled screens. Made on the GUI thread.
QIcon agentIcon();

} // namespace helper
