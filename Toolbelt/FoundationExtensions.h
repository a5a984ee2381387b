#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Small conveniences on numbers, data, localized texts and dates.
namespace toolbelt {

// The count written for the user's locale in decimal style, with grouping separators
// (1234567 is "1,234,567" in English).
QString decimalFrom(long long value);

// Append the value's bytes in the machine's order (least significant first on x86-64).
void appendUInt32(QByteArray& data, std::uint32_t value);
void appendUInt16(QByteArray& data, std::uint16_t value);
void appendUInt8(QByteArray& data, std::uint8_t value);

// The localized text for `key` in the application's default table; the key itself when it has
// no translation. The comment only documents the key.
QString LSFK(const QString& key, const QString& comment = {});

struct Date {
    static constexpr double oneDayInSeconds = 86400.0;
};

// What the main bundle says about the program's version and copyright: 0 or the empty text when
// an entry is missing, is not text, or (for the version) is not a whole number.
long long bundleVersion();
QString bundleVersionShort();
QString bundleCopyright();

} // namespace toolbelt
