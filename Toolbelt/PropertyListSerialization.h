#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>
#include <string_view>

namespace toolbelt {

// Reads property lists (XML, binary "bplist00" and, as this platform's own settings format,
// JSON) into QVariant trees: dictionaries are QVariantMap, arrays QVariantList, texts QString,
// integers qlonglong, reals double, booleans bool, dates QDateTime, data QByteArray.
struct PropertyListSerialization {
    // Absent when the data is none of the formats or is damaged.
    static std::optional<QVariant> propertyList(const QByteArray& data);

    // The text at the dot-separated key path in the property list file at `fromPath` (a leading
    // tilde expanded); absent when the file cannot be read or parsed, a key is missing, a step is
    // not a dictionary, or the value is not text.
    static std::optional<QString> fetchSingleValueForKey(
        QStringView keyPath, std::string_view fromPath);
};

} // namespace toolbelt
