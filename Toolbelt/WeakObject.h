#pragma once

#include <memory>
#include <type_traits>

namespace toolbelt {

// The root of objects kept in weak lists of mixed types (delegate lists), so that the list can
// hand them out by the type a caller asks for.
class AnyObject {
public:
    virtual ~AnyObject() = default;
};

// Refers to an object without keeping it alive. `object()` is the object while it lives and is a
// T (by conversion or, for polymorphic types, by dynamic cast), else empty. Safe to read on any
// thread while another releases the object.
template <class T> class WeakObject {
public:
    template <class U>
    explicit WeakObject(const std::shared_ptr<U>& value)
        : value_(
            std::shared_ptr<void>(value, const_cast<void*>(static_cast<const void*>(value.get()))))
        , cast_(&castFrom<U>)
    {
    }

    std::shared_ptr<T> object() const
    {
        std::shared_ptr<void> strong = value_.lock();
        return strong ? cast_(strong) : nullptr;
    }

    // Whether the held object has been released.
    bool expired() const { return value_.expired(); }

private:
    template <class U> static std::shared_ptr<T> castFrom(const std::shared_ptr<void>& held)
    {
        auto typed = std::static_pointer_cast<U>(held);
        if constexpr (std::is_convertible_v<U*, T*>)
            return typed;
        else if constexpr (std::is_polymorphic_v<U> && std::is_polymorphic_v<T>)
            return std::dynamic_pointer_cast<T>(typed);
        else
            return nullptr;
    }

    std::weak_ptr<void> value_;
    std::shared_ptr<T> (*cast_)(const std::shared_ptr<void>&);
};

} // namespace toolbelt
