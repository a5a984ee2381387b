#pragma once

#include "Platform/foundation/TypeRegistry.h"

#include <QMimeDatabase>

namespace platform {

// Types from the freedesktop MIME database: an identifier is a MIME type name, its description
// the type's comment, conformance its inheritance. The program's identifiers map onto MIME
// types (public.movie -> video/*, public.text -> inherits text/plain, ...).
class MimeTypeRegistry final : public TypeRegistry {
public:
    std::optional<QString> preferredIdentifierForExtension(const QString& extension) const override;
    std::optional<QString> descriptionOf(const QString& identifier) const override;
    std::optional<QVariantMap> declarationOf(const QString& identifier) const override;
    bool conformsTo(const QString& identifier, const QString& other) const override;
    std::optional<QString> typeIdentifierOfFile(const QString& path) const override;
    std::optional<QString> localizedTypeDescriptionOfFile(const QString& path) const override;

private:
    bool conformsTo(const QMimeType& type, const QString& other) const;

    QMimeDatabase database_; // thread-safe
};

} // namespace platform
