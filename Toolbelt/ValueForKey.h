#pragma once

#include "Platform/foundation/Error.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace toolbelt {

namespace detail {

    bool variantIsNumber(const QVariant& value);

    // The variant as a T when it holds exactly a T, or (for numbers) a number that a T holds
    // without loss; a number never reads as a bool or a text, and a text never as a number.
    template <class T> std::optional<T> castVariant(const QVariant& value)
    {
        if (!value.isValid())
            return std::nullopt;
        if (value.metaType() == QMetaType::fromType<T>())
            return value.value<T>();
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            if (!variantIsNumber(value))
                return std::nullopt;
            if constexpr (std::is_floating_point_v<T>) {
                return static_cast<T>(value.toDouble());
            } else {
                bool exact = false;
                const qlonglong whole = value.toLongLong(&exact);
                if (!exact || value.toDouble() != static_cast<double>(whole))
                    return std::nullopt;
                if (whole < 0) {
                    if (!std::is_signed_v<
                            T> || whole < static_cast<qlonglong>(std::numeric_limits<T>::min()))
                        return std::nullopt;
                } else if (static_cast<unsigned long long>(whole)
                    > static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
                    return std::nullopt;
                }
                return static_cast<T>(whole);
            }
        }
        return std::nullopt;
    }

} // namespace detail

// The value under `key` as a T. Absent when there is no entry or it holds another type; then
// `error` (when given) gets the domain "valueForKey failed: <key>" and code 0.
template <class T>
std::optional<T> valueForKey(
    const QString& key, const QVariantMap& from, platform::Error* error = nullptr)
{
    auto found = from.constFind(key);
    if (found != from.constEnd()) {
        if (auto value = detail::castVariant<T>(*found))
            return value;
    }
    if (error)
        *error = platform::Error { "valueForKey failed: " + key.toStdString(), 0, {} };
    return std::nullopt;
}

// The value under `key` as a T, or `defaultValue` where the other form fails.
template <class T> T valueForKey(const QString& key, const QVariantMap& from, T defaultValue)
{
    auto value = valueForKey<T>(key, from);
    return value ? std::move(*value) : std::move(defaultValue);
}

} // namespace toolbelt
