#pragma once

#include "Platform/dispatch/Operation.h"

#include <functional>
#include <memory>

namespace toolbelt {

// A block operation that remembers when it was made (wall time, seconds since 1970, from the
// clock of `platform::services()`), so a throttle can tell its age.
class BlockOperationWithTime : public platform::Operation {
public:
    explicit BlockOperationWithTime(std::function<void()> block);

    static std::shared_ptr<BlockOperationWithTime> make(std::function<void()> block)
    {
        return std::make_shared<BlockOperationWithTime>(std::move(block));
    }

    double addedAt;
};

} // namespace toolbelt
