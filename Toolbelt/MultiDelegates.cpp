/*
 * Forgets the delegates that are gone and lists the living ones.
 */
#include "Toolbelt/MultiDelegates.h"

#include <algorithm>

namespace toolbelt {

void MultiDelegatesStorage::removeReleased()
{
    std::erase_if(delegates_, [](const WeakObject<AnyObject>& entry) { return entry.expired(); });
}

std::vector<std::shared_ptr<AnyObject>> MultiDelegatesStorage::alive() const
{
    std::vector<std::shared_ptr<AnyObject>> objects;
    objects.reserve(delegates_.size());
    for (const auto& entry : delegates_) {
        // Taking the strong pointer is itself the test, so a listed object lives as long as the
        // list.
        if (auto object = entry.object())
            objects.push_back(std::move(object));
    }
    return objects;
}

} // namespace toolbelt
