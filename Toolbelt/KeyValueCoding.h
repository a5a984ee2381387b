#pragma once

#include "Toolbelt/ValueForKey.h"

#include <QStringView>
#include <QVariant>
#include <optional>

namespace toolbelt {

// The value reached by following a dot-separated key path through nested dictionaries
// (QVariantMap); absent when a key is missing, a step is not a dictionary, or the value found
// is not a T.
std::optional<QVariant> valueForKeyPath(const QVariant& object, QStringView keyPath);

template <class T>
std::optional<T> typedValueForKeyPath(const QVariant& object, QStringView keyPath)
{
    const auto found = valueForKeyPath(object, keyPath);
    return found ? detail::castVariant<T>(*found) : std::nullopt;
}

} // namespace toolbelt
