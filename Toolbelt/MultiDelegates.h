#pragma once

#include "Toolbelt/WeakObject.h"

#include <memory>
#include <vector>

namespace toolbelt {

// The weakly held delegates of one object, in the order they were added.
class MultiDelegatesStorage {
public:
    MultiDelegatesStorage() = default;

    void add(const std::shared_ptr<AnyObject>& delegate) { delegates_.emplace_back(delegate); }
    void removeReleased();
    std::vector<std::shared_ptr<AnyObject>> alive() const;
    std::size_t size() const { return delegates_.size(); }

private:
    std::vector<WeakObject<AnyObject>> delegates_;
};

// A ready-made list of weakly held delegates: an adopter keeps a `MultiDelegatesStorage` and
// hands it out; adding, listing by type and pruning come with the interface. Used from one
// thread at a time. A delegate leaves the list only when it is released.
class MultiDelegates {
public:
    virtual ~MultiDelegates() = default;
    virtual MultiDelegatesStorage& delegateStorage() = 0;

    // Appends the delegate; one already present is added again.
    void addDelegate(const std::shared_ptr<AnyObject>& obj) { delegateStorage().add(obj); }

    // Drops released entries, then answers the living delegates that are a T, in order; entries
    // of other types stay.
    template <class T> std::vector<std::shared_ptr<T>> delegatesAs()
    {
        removeReleasedDelegates();
        std::vector<std::shared_ptr<T>> found;
        for (const auto& delegate : delegateStorage().alive()) {
            if (auto typed = std::dynamic_pointer_cast<T>(delegate))
                found.push_back(std::move(typed));
        }
        return found;
    }

    void removeReleasedDelegates() { delegateStorage().removeReleased(); }
};

} // namespace toolbelt
