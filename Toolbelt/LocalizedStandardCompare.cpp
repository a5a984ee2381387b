/*
 * Orders texts by the current locale, ignoring case and comparing runs of digits as numbers. Sort
 * keys and direct comparisons use the same per-thread ICU collator settings, so comparing two keys
 * bytewise agrees with comparing their texts, as long as both keys were made under the same
 * locale.
 */
#include "Toolbelt/LocalizedStandardCompare.h"

#include <QLocale>
#include <memory>
#include <unicode/ucol.h>
#include <vector>

namespace toolbelt {

namespace {

    struct CollatorCloser {
        void operator()(UCollator* collator) const { ucol_close(collator); }
    };

    // A collator is not shared between threads: each thread keeps its own for the locale in
    // force, made again when the locale changes.
    UCollator* collatorForCurrentLocale()
    {
        thread_local QLocale locale;
        thread_local std::unique_ptr<UCollator, CollatorCloser> collator;
        const QLocale current;
        if (collator && current == locale)
            return collator.get();
        const QString name = current.name();
        const bool posix = name == QLatin1String("C") || name == QLatin1String("POSIX");
        const QByteArray id = posix ? QByteArray() : name.toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        // Resetting closes the previous collator, so a pointer returned earlier on this thread
        // must not be kept across a locale change.
        collator.reset(ucol_open(id.constData(), &status));
        if (U_FAILURE(status) || !collator) {
            // ICU calls do nothing when the status passed in already holds a failure, so it is
            // cleared before the second attempt.
            status = U_ZERO_ERROR;
            collator.reset(ucol_open("", &status));
        }
        if (collator) {
            // Secondary strength treats "a" and "A" as equal but still tells "a" from "á".
            ucol_setStrength(collator.get(), UCOL_SECONDARY);
            // Numeric collation puts "file2" before "file10".
            ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        }
        // If no collator could be opened, the next call tries again, since the early return needs
        // one.
        locale = current;
        return collator.get();
    }

} // namespace

std::string localizedStandardSortKey(QStringView text)
{
    UCollator* collator = collatorForCurrentLocale();
    if (!collator)
        return text.toUtf8().toStdString();
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = int32_t(text.size());
    std::string key(std::size_t(text.size()) * 2 + 16, '\0');
    int32_t needed = ucol_getSortKey(
        collator, units, length, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // ucol_getSortKey returns the full length even when the buffer is too small. Ten units start
    // with 36 bytes; a longer key is made again at its exact size.
    if (needed > int32_t(key.size())) {
        key.resize(std::size_t(needed));
        needed = ucol_getSortKey(
            collator, units, length, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // The key ends in a zero byte that takes no part in comparing.
    key.resize(needed > 0 ? std::size_t(needed - 1) : 0);
    return key;
}

int localizedStandardCompare(QStringView a, QStringView b)
{
    UCollator* collator = collatorForCurrentLocale();
    if (!collator)
        return a.compare(b);
    return int(ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
        reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size())));
}

} // namespace toolbelt
