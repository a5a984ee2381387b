#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace toolbelt {

// Whether a collection (or text) has at least one element.
template <class Collection> bool hasContents(const Collection& collection)
{
    if constexpr (requires { collection.empty(); })
        return !collection.empty();
    else
        return !collection.isEmpty();
}

// The element at `index`, absent outside 0 ..< size.
template <class Array>
auto subscriptSafe(const Array& array, long long index)
    -> std::optional<std::decay_t<decltype(array[0])>>
{
    if (index < 0
        || static_cast<unsigned long long>(index) >= static_cast<unsigned long long>(array.size()))
        return std::nullopt;
    return array[static_cast<std::size_t>(index)];
}

// index + 1 while that is a valid index, else 0: cycles through the array.
template <class Array> long long indexAfterWrapping(const Array& array, long long index)
{
    const auto size = static_cast<long long>(array.size());
    return index >= -1 && index < size - 1 ? index + 1 : 0;
}

// Removes every element equal to `element`; the others keep their order.
template <class T, class U> void remove(std::vector<T>& array, const U& element)
{
    std::erase_if(array, [&](const T& item) { return item == element; });
}

// A copy without the elements equal to `element`.
template <class T, class U>
std::vector<T> arrayRemoving(const std::vector<T>& array, const U& element)
{
    std::vector<T> copy;
    copy.reserve(array.size());
    std::copy_if(array.begin(), array.end(), std::back_inserter(copy),
        [&](const T& item) { return !(item == element); });
    return copy;
}

} // namespace toolbelt
