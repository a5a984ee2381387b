/*
 * Descends through nested dictionaries one key at a time, each value found becoming the object for
 * the next key.
 */
#include "Toolbelt/KeyValueCoding.h"

#include <QVariantMap>

namespace toolbelt {

std::optional<QVariant> valueForKeyPath(const QVariant& object, QStringView keyPath)
{
    QVariant current = object;
    // Empty parts are kept, so "a..b" looks up an empty key between "a" and "b".
    for (const QStringView key : keyPath.tokenize(u'.')) {
        if (current.metaType() != QMetaType::fromType<QVariantMap>())
            return std::nullopt;
        const QVariantMap map = current.toMap();
        const auto found = map.constFind(key.toString());
        if (found == map.constEnd())
            return std::nullopt;
        current = *found;
    }
    return current;
}

} // namespace toolbelt
