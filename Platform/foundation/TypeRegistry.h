#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platform {

// The system's knowledge of file types, asked by type identifier. The identifiers the program
// names ("public.movie", "public.text", "com.adobe.pdf", ...) are understood by `conformsTo`;
// the identifiers the registry hands out are its own (MIME type names on Linux).
class TypeRegistry {
public:
    virtual ~TypeRegistry() = default;

    // The preferred type of a file-name extension (without the dot); nothing when none is known.
    virtual std::optional<QString> preferredIdentifierForExtension(
        const QString& extension) const = 0;
    // The type's readable description in the user's language.
    virtual std::optional<QString> descriptionOf(const QString& identifier) const = 0;
    // The type's declaration: "UTTypeConformsTo" (list of identifiers), "UTTypeDescription"
    // (text) and "UTTypeTagSpecification" (a dictionary of tag class -> list of tags, with the
    // classes "public.filename-extension", "public.mime-type" and "com.apple.ostype").
    virtual std::optional<QVariantMap> declarationOf(const QString& identifier) const = 0;
    // Whether the type is, or descends from, `other`.
    virtual bool conformsTo(const QString& identifier, const QString& other) const = 0;

    // The type of an existing file; nothing when the file cannot be read.
    virtual std::optional<QString> typeIdentifierOfFile(const QString& path) const = 0;
    // The kind text the file manager shows for the file; nothing when it cannot be read.
    virtual std::optional<QString> localizedTypeDescriptionOfFile(const QString& path) const = 0;

    // The system's registry (shared-mime-info on Linux).
    static std::shared_ptr<const TypeRegistry> system();
};

} // namespace platform
