#pragma once

#include <memory>

namespace toolbelt {

// A process-wide list that keeps objects alive until they are removed again.
struct GlobalOwner {
    // Holds the object; an object added twice is held twice.
    static void add(std::shared_ptr<void> object);
    // Drops the first entry that is the very same object (identity); one entry per call.
    static void remove(const std::shared_ptr<void>& object);
    // How many entries hold the object.
    static int count(const std::shared_ptr<void>& object);
};

} // namespace toolbelt
