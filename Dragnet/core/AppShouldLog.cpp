/*
 * Defines the process-wide logging switch, which is off until code sets it.
 */
#include "Dragnet/core/AppShouldLog.h"

namespace trawler {

std::atomic<bool> appShouldLog { false };

} // namespace trawler
