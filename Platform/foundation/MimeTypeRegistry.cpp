/*
 * Answers questions about file types from Qt's MIME database and translates the program's own
 * identifiers through one fixed table. Lookups by name, extension or file yield a QMimeType, whose
 * name, comment or ancestry becomes the answer. The table is consulted in two places: to list the
 * program's identifiers in a declaration and to decide conformance, both through matches.
 */
#include "Platform/foundation/MimeTypeRegistry.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <array>

namespace platform {

namespace {

    // A family such as "video/" is no MIME type of its own that others could inherit from, so it
    // is compared as a name prefix instead.
    enum class Match { exactOrInherits, familyPrefix };

    struct IdentifierMapping {
        const char* identifier;
        const char* mime; // a MIME type, or a family prefix such as "video/"
        Match match;
    };

    // The program's type identifiers and the MIME types that stand for them.
    constexpr std::array mappings {
        IdentifierMapping { "public.html", "text/html", Match::exactOrInherits },
        IdentifierMapping { "public.movie", "video/", Match::familyPrefix },
        IdentifierMapping { "public.audio", "audio/", Match::familyPrefix },
        IdentifierMapping { "com.adobe.pdf", "application/pdf", Match::exactOrInherits },
        IdentifierMapping { "public.image", "image/", Match::familyPrefix },
        IdentifierMapping { "public.text", "text/plain", Match::exactOrInherits },
        IdentifierMapping {
            "com.apple.application", "application/x-desktop", Match::exactOrInherits },
        IdentifierMapping {
            "com.apple.application-bundle", "application/x-desktop", Match::exactOrInherits },
        IdentifierMapping { "public.folder", "inode/directory", Match::exactOrInherits },
    };

    // With exactOrInherits the type itself counts as well as its descendants: "text/plain" and
    // "text/csv" both match "public.text". With familyPrefix the type's own name is tried first,
    // then those of its ancestors, so a type named outside the family still matches when it
    // descends from a member of it.
    bool matches(const QMimeType& type, const IdentifierMapping& mapping)
    {
        const QString mime = QString::fromLatin1(mapping.mime);
        if (mapping.match == Match::exactOrInherits)
            return type.inherits(mime);
        if (type.name().startsWith(mime))
            return true;
        const QStringList ancestors = type.allAncestors();
        return std::any_of(ancestors.begin(), ancestors.end(),
            [&](const QString& ancestor) { return ancestor.startsWith(mime); });
    }

} // namespace

std::shared_ptr<const TypeRegistry> TypeRegistry::system()
{
    // One registry serves all callers; the initialisation of a function-level static is
    // thread-safe.
    static const auto registry = std::make_shared<const MimeTypeRegistry>();
    return registry;
}

std::optional<QString> MimeTypeRegistry::preferredIdentifierForExtension(
    const QString& extension) const
{
    // A slash would make the text after it the file name: "a/b" would become "x.a/b" and be looked
    // up as "b".
    if (extension.isEmpty() || extension.contains(QLatin1Char('/')))
        return std::nullopt;
    // The made-up name "x." plus the extension lets the database's file-name patterns do the work,
    // so "tar.gz" is looked up as "x.tar.gz". This call returns an empty list for an unknown
    // extension, where the single-type lookup would fall back to a generic type.
    const QList<QMimeType> types = database_.mimeTypesForFileName(QStringLiteral("x.") + extension);
    if (types.isEmpty())
        return std::nullopt;
    return types.first().name();
}

std::optional<QString> MimeTypeRegistry::descriptionOf(const QString& identifier) const
{
    const QMimeType type = database_.mimeTypeForName(identifier);
    if (!type.isValid())
        return std::nullopt;
    return type.comment();
}

std::optional<QVariantMap> MimeTypeRegistry::declarationOf(const QString& identifier) const
{
    const QMimeType type = database_.mimeTypeForName(identifier);
    if (!type.isValid())
        return std::nullopt;
    // The direct parents, and the program's identifiers the type falls under through its real
    // ancestry, so that words such as "movie" or "application" are found in it.
    QStringList conformsTo = type.parentMimeTypes();
    for (const IdentifierMapping& mapping : mappings) {
        if (matches(type, mapping))
            conformsTo.append(QString::fromLatin1(mapping.identifier));
    }
    // The type's own name only: its aliases are other names of the same type from other
    // times and programs ("image/pdf" for PDF), not kinds it belongs to.
    const QStringList mimeTypes { type.name() };
    return QVariantMap {
        { QStringLiteral("UTTypeConformsTo"), conformsTo },
        { QStringLiteral("UTTypeDescription"), type.comment() },
        { QStringLiteral("UTTypeTagSpecification"),
            QVariantMap {
                { QStringLiteral("public.filename-extension"), type.suffixes() },
                { QStringLiteral("public.mime-type"), mimeTypes },
            } },
    };
}

bool MimeTypeRegistry::conformsTo(const QMimeType& type, const QString& other) const
{
    // The program's identifiers are looked up first, as the database does not know them; any other
    // name is taken as a MIME type.
    for (const IdentifierMapping& mapping : mappings) {
        if (other == QLatin1String(mapping.identifier))
            return matches(type, mapping);
    }
    return type.inherits(other);
}

bool MimeTypeRegistry::conformsTo(const QString& identifier, const QString& other) const
{
    // Only `other` may be one of the program's identifiers: "video/mp4" conforms to
    // "public.movie", but "public.movie" as the first argument is no valid MIME name and gives
    // false.
    const QMimeType type = database_.mimeTypeForName(identifier);
    return type.isValid() && conformsTo(type, other);
}

std::optional<QString> MimeTypeRegistry::typeIdentifierOfFile(const QString& path) const
{
    const QFileInfo info(path);
    // Without this check a missing file would still get a type, guessed from its name.
    if (!info.exists())
        return std::nullopt;
    return database_.mimeTypeForFile(info).name();
}

std::optional<QString> MimeTypeRegistry::localizedTypeDescriptionOfFile(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return database_.mimeTypeForFile(info).comment();
}

} // namespace platform
