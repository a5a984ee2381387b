#pragma once

#include "Platform/foundation/TypeRegistry.h"

#include <QHash>
#include <QStringList>
#include <atomic>

namespace testsupport {

// A type registry from tables a test fills before use, counting every question so tests can
// check what a cache saved. Fill the tables first: they are not guarded against concurrent
// changes (the counters are).
class FakeTypeRegistry final : public platform::TypeRegistry {
public:
    QHash<QString, QString> identifiers; // extension -> identifier
    QHash<QString, QString> descriptions; // identifier -> description
    QHash<QString, QVariantMap> declarations; // identifier -> declaration
    QHash<QString, QStringList> conformance; // identifier -> identifiers it conforms to
    QHash<QString, QString> fileTypes; // path -> identifier
    QHash<QString, QString> fileKinds; // path -> kind text

    mutable std::atomic<int> identifierQueries { 0 };
    mutable std::atomic<int> descriptionQueries { 0 };
    mutable std::atomic<int> declarationQueries { 0 };
    mutable std::atomic<int> fileKindQueries { 0 };

    std::optional<QString> preferredIdentifierForExtension(const QString& extension) const override
    {
        ++identifierQueries;
        return find(identifiers, extension);
    }
    std::optional<QString> descriptionOf(const QString& identifier) const override
    {
        ++descriptionQueries;
        return find(descriptions, identifier);
    }
    std::optional<QVariantMap> declarationOf(const QString& identifier) const override
    {
        ++declarationQueries;
        return find(declarations, identifier);
    }
    bool conformsTo(const QString& identifier, const QString& other) const override
    {
        return identifier == other || conformance.value(identifier).contains(other);
    }
    std::optional<QString> typeIdentifierOfFile(const QString& path) const override
    {
        return find(fileTypes, path);
    }
    std::optional<QString> localizedTypeDescriptionOfFile(const QString& path) const override
    {
        ++fileKindQueries;
        return find(fileKinds, path);
    }

private:
    template <typename Value>
    static std::optional<Value> find(const QHash<QString, Value>& table, const QString& key)
    {
        const auto found = table.constFind(key);
        if (found == table.constEnd())
            return std::nullopt;
        return found.value();
    }
};

} // namespace testsupport
