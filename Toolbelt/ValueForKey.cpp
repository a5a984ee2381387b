/*
 * Sorts variants by their stored type for castVariant: the listed integer and floating types count
 * as numbers, while bool, text and the rest do not.
 */
#include "Toolbelt/ValueForKey.h"

namespace toolbelt::detail {

bool variantIsNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace toolbelt::detail
