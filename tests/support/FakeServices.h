#pragma once

#include "Platform/Services.h"

#include <memory>

namespace testsupport {

// A registry in which only the given members replace the real services (for ScopedServices).
inline platform::Services fakeServices(std::shared_ptr<platform::Clock> clock,
    std::shared_ptr<platform::MainQueue> mainQueue,
    std::shared_ptr<platform::UserDefaults> defaults = nullptr)
{
    platform::Services services;
    services.clock = std::move(clock);
    services.mainQueue = std::move(mainQueue);
    services.defaults = std::move(defaults);
    return services;
}

} // namespace testsupport
