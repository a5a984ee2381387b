#pragma once

#include "Platform/dispatch/Semaphore.h"
#include "Platform/foundation/TypeRegistry.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace trawler {

// The file-kind service: the kind text of every result row, and whether a file is of a kind the
// user named. Kind texts are cached per file-name extension, exactly as spelled.
class UTIAssistant {
public:
    // Yields the file's path, or nothing; called at most once, and only when it is needed.
    using FileURLSupplier = std::function<std::optional<QString>()>;

    explicit UTIAssistant(std::shared_ptr<const platform::TypeRegistry> registry);
    UTIAssistant(const UTIAssistant&) = delete;
    UTIAssistant& operator=(const UTIAssistant&) = delete;

    static UTIAssistant& shared();

    // The kind of an extension (without the dot), its first character upper-cased.
    std::optional<QString> kindStringForExtension(const QString& ext);
    // The kind the file manager shows for the file; also becomes the kind of its extension.
    std::optional<QString> finderKindStringForFile(const QString& fileURL);
    // Always a text: "Document" when nothing better is known.
    QString kindStringForFile(const QString& ext, const FileURLSupplier& fileURLSupplier);
    // Whether the kind, the type's parents, description or tags contain the word (or the word it
    // stands for). The word is taken as passed; only the texts searched are lower-cased.
    bool utiInformationIncludesWord(
        const QString& ext, const FileURLSupplier& fileURLSupplier, const QString& word);

    const std::shared_ptr<const platform::TypeRegistry>& registry() const { return registry_; }

private:
    enum class CacheState { noEntry, noKind, kind };
    struct CacheItem {
        CacheState state = CacheState::noEntry;
        QString kind;
    };
    CacheItem kindStringCacheItem(const QString& ext);
    void store(const QString& ext, const std::optional<QString>& kind);

    std::shared_ptr<const platform::TypeRegistry> registry_;
    // Held only for one look-up or one store, never while the registry is asked.
    platform::Semaphore lock { 1 };
    QHash<QString, std::optional<QString>> kindStringCache;
    const QHash<QString, QString> utiSubstitutions;
};

} // namespace trawler
