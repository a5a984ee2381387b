#include "Toolbelt/FoundationExtensions.h"

#include "Toolbelt/MainBundle.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstring>

namespace toolbelt {

namespace {

    template <class T> void appendNative(QByteArray& data, T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        data.append(bytes, qsizetype(sizeof(T)));
    }

    QString infoText(const char* key)
    {
        const auto info = MainBundle::info().infoDictionary;
        if (!info)
            return {};
        const QVariant value = info->value(QLatin1String(key));
        // The exact type is checked because toString would also turn a number into text.
        return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
    }

} // namespace

QString decimalFrom(long long value)
{
    QLocale locale; // the user's locale (the default one)
    // Clearing the omit flag brings the separators back even if the default locale was set to
    // leave them out.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

void appendUInt32(QByteArray& data, std::uint32_t value) { appendNative(data, value); }
void appendUInt16(QByteArray& data, std::uint16_t value) { appendNative(data, value); }
void appendUInt8(QByteArray& data, std::uint8_t value) { appendNative(data, value); }

QString LSFK(const QString& key, const QString& /*comment*/)
{
    // The local keeps the UTF-8 bytes alive while translate reads them through a plain pointer.
    const QByteArray text = key.toUtf8();
    return QCoreApplication::translate("Localizable", text.constData());
}

long long bundleVersion()
{
    const QString text = infoText("CFBundleVersion");
    bool ok = false;
    // The whole text must be a number: "42" gives 42, while "1.2" fails and gives 0.
    const long long version = text.toLongLong(&ok, 10);
    return ok ? version : 0;
}

QString bundleVersionShort() { return infoText("CFBundleShortVersionString"); }

QString bundleCopyright() { return infoText("NSHumanReadableCopyright"); }

} // namespace toolbelt
