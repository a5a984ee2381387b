#include "Dragnet/language/IgnoreListMatcher.h"

#include "Toolbelt/StringExtensions.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <unicode/normalizer2.h>

namespace trawler {

namespace {

    constexpr unsigned pairCount = 1u << 16;

    bool holds(std::string_view text, std::string_view needle)
    {
        if (needle.empty())
            return true;
        return ::memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
    }

    QString composedText(std::string_view bytes)
    {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
            .normalized(QString::NormalizationForm_C);
    }

    // The last component's extension, without its dot; empty for none and for a name whose only
    // dot leads it.
    std::string_view extensionOf(std::string_view path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        if (path == "/")
            return {};
        const auto slash = path.rfind('/');
        const std::string_view name
            = slash == std::string_view::npos ? path : path.substr(slash + 1);
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0)
            return {};
        return name.substr(dot + 1);
    }

} // namespace

IgnoreListMatcher::IgnoreListMatcher(const IgnoreItems& items)
{
    for (const QString& folder : items.folders) {
        if (folder.isEmpty())
            continue;
        const QString composed = folder.normalized(QString::NormalizationForm_C);
        folders.push_back({ composed.toStdString(), composed });
        if (firstPairs.empty())
            firstPairs.assign(pairCount / 64, 0);
        const std::string& bytes = folders.back().bytes;
        const unsigned first = static_cast<unsigned char>(bytes[0]);
        for (unsigned second = 0; second < 256; ++second) {
            if (bytes.size() > 1 && second != static_cast<unsigned char>(bytes[1]))
                continue;
            const unsigned pair = first << 8 | second;
            firstPairs[pair >> 6] |= std::uint64_t(1) << (pair & 63);
        }
    }
    for (const QString& extension : items.fileExtensions) {
        if (extension.isEmpty())
            continue;
        extensions.push_back({ extension.toStdString(), extension });
    }
}

bool IgnoreListMatcher::isComposedUtf8(std::string_view text)
{
    if (toolbelt::isAscii(text))
        return true;
    if (!QtPrivate::isValidUtf8(QByteArrayView(text.data(), qsizetype(text.size()))))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !composition)
        return false;
    const UBool normalized = composition->isNormalizedUTF8(
        icu::StringPiece(text.data(), int32_t(text.size())), status);
    return U_SUCCESS(status) && normalized;
}

bool IgnoreListMatcher::composedContains(
    std::string_view text, std::string_view needleBytes, const QString& needle)
{
    if (needle.isEmpty())
        return true;
    // In composed UTF-8 a character starts where its bytes do: the byte search finds exactly the
    // places where the decoded text holds the needle.
    if (isComposedUtf8(text))
        return holds(text, needleBytes);
    return composedText(text).contains(needle);
}

bool IgnoreListMatcher::ignoresFolder(std::string_view path) const
{
    if (folders.empty())
        return false;
    if (isComposedUtf8(path)) {
        // One pass over the bytes: only where an entry's first two bytes stand (a last byte
        // with the NUL after it) are entries compared.
        for (std::size_t at = 0; at < path.size(); ++at) {
            const unsigned second
                = at + 1 < path.size() ? static_cast<unsigned char>(path[at + 1]) : 0;
            const unsigned pair = unsigned(static_cast<unsigned char>(path[at])) << 8 | second;
            if (((firstPairs[pair >> 6] >> (pair & 63)) & 1) == 0)
                continue;
            const std::string_view rest = path.substr(at);
            for (const Entry& entry : folders)
                if (rest.starts_with(entry.bytes))
                    return true;
        }
        return false;
    }
    const QString text = composedText(path);
    return std::any_of(folders.begin(), folders.end(),
        [&](const Entry& entry) { return text.contains(entry.text); });
}

bool IgnoreListMatcher::ignoresExtension(std::string_view extension) const
{
    if (extensions.empty())
        return false;
    // Equal bytes are equal text; only text that is not ASCII can be equal otherwise (bytes that
    // are not UTF-8 compare as what they decode to).
    const bool ascii = toolbelt::isAscii(extension);
    const QUtf8StringView decoded(extension.data(), qsizetype(extension.size()));
    return std::any_of(extensions.begin(), extensions.end(), [&](const Entry& entry) {
        if (entry.bytes == extension)
            return true;
        return !ascii && QAnyStringView::equal(entry.text, decoded);
    });
}

bool IgnoreListMatcher::ignores(std::string_view path) const
{
    return ignoresFolder(path) || ignoresExtension(extensionOf(path));
}

} // namespace trawler
