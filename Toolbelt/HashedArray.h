#pragma once

#include <functional>
#include <unordered_set>

namespace toolbelt {

// A set of hashable items without order or duplicates. A value: copies are independent.
template <class T, class Hash = std::hash<T>> struct HashedArray {
    std::unordered_set<T, Hash> contents;

    // Appending an item equal to one already there leaves one entry.
    void append(const T& item) { contents.insert(item); }
    bool contains(const T& item) const { return contents.count(item) != 0; }
};

} // namespace toolbelt
