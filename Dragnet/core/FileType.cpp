/*
 * Sorts a file into a coarse kind by reading its type identifier from a registry and testing it
 * against an ordered table of broader types; the form without a registry passes in the system one.
 */
#include "Dragnet/core/FileType.h"

#include <array>
#include <utility>

namespace trawler {

FileType typeForUrl(const QString& fileURL)
{
    return typeForUrl(fileURL, *platform::TypeRegistry::system());
}

FileType typeForUrl(const QString& fileURL, const platform::TypeRegistry& registry)
{
    const std::optional<QString> identifier = registry.typeIdentifierOfFile(fileURL);
    // A missing and an empty identifier both stop here, so no conformance test runs on either.
    if (!identifier || identifier->isEmpty())
        return FileType::unknown;
    // A web page is text too: the first test that holds wins.
    static constexpr std::array<std::pair<const char*, FileType>, 6> tests { {
        { "public.html", FileType::web },
        { "public.movie", FileType::av },
        { "public.audio", FileType::av },
        { "com.adobe.pdf", FileType::pdf },
        { "public.image", FileType::image },
        { "public.text", FileType::text },
    } };
    for (const auto& [conformsTo, type] : tests) {
        if (registry.conformsTo(*identifier, QString::fromLatin1(conformsTo)))
            return type;
    }
    return FileType::unknown;
}

} // namespace trawler
