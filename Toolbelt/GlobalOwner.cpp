#include "Toolbelt/GlobalOwner.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace toolbelt {

namespace {

    struct Owned {
        std::mutex mutex;
        std::vector<std::shared_ptr<void>> objects;
    };

    Owned& owned()
    {
        static Owned* list = new Owned; // lives for the whole process, also past static teardown
        return *list;
    }

    // The same object: the same ownership, whichever base the pointer was taken as.
    bool sameObject(const std::shared_ptr<void>& a, const std::shared_ptr<void>& b)
    {
        return !a.owner_before(b) && !b.owner_before(a);
    }

} // namespace

void GlobalOwner::add(std::shared_ptr<void> object)
{
    if (!object)
        return;
    Owned& list = owned();
    std::lock_guard lock(list.mutex);
    list.objects.push_back(std::move(object));
}

void GlobalOwner::remove(const std::shared_ptr<void>& object)
{
    Owned& list = owned();
    std::shared_ptr<void> released; // dropped after the lock, in case its destructor adds
    {
        std::lock_guard lock(list.mutex);
        auto found = std::find_if(list.objects.begin(), list.objects.end(),
            [&](const std::shared_ptr<void>& held) { return sameObject(held, object); });
        if (found == list.objects.end())
            return;
        released = std::move(*found);
        list.objects.erase(found);
    }
}

int GlobalOwner::count(const std::shared_ptr<void>& object)
{
    Owned& list = owned();
    std::lock_guard lock(list.mutex);
    return static_cast<int>(std::count_if(list.objects.begin(), list.objects.end(),
        [&](const std::shared_ptr<void>& held) { return sameObject(held, object); }));
}

} // namespace toolbelt
