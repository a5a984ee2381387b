/*
 * Turns file names, leading bytes and type names into shared `MimeInfo` records drawn from
 * `QMimeDatabase`. `MimeTypeCache` builds its records in `make`, and its two maps share one
 * reader/writer mutex that is not held while the database is asked. `MimeKindLookup` puts unlocked
 * maps of its own in front of that cache: it consults its table first, then what it remembers,
 * then the cache. A suffix that matches no pattern is remembered as null, so it too is asked for
 * once.
 */
#include "Platform/metadata/MimeTypeCache.h"

#include "Platform/foundation/AsciiCase.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>

namespace platform {

MimeTypeCache& MimeTypeCache::shared()
{
    // Never destroyed: threads still running while the process exits may reach it.
    static MimeTypeCache& cache = *new MimeTypeCache;
    return cache;
}

// Gives one record per type name, so types reached by suffix, by data or by name end up at the
// same object. The result is never null.
std::shared_ptr<const MimeInfo> MimeTypeCache::make(const QMimeType& type)
{
    const std::string name = type.name().toStdString();
    {
        std::shared_lock lock(mutex_);
        const auto found = byType_.find(name);
        if (found != byType_.end())
            return found->second;
    }
    // Built with no lock held, so readers are not stalled by the database. Two threads may build
    // the same type at once.
    auto info = std::make_shared<MimeInfo>();
    info->name = name;
    // The type itself comes first, because `allAncestors` leaves it out.
    info->tree.emplace_back(name);
    for (const QString& parent : type.allAncestors())
        info->tree.emplace_back(parent.toStdString());
    info->comment = type.comment().toStdString();
    info->isText = type.inherits(QStringLiteral("text/plain"));
    std::unique_lock lock(mutex_);
    // `emplace` keeps an entry another thread put in meanwhile and returns that one; the record
    // built here is then dropped.
    return byType_.emplace(name, std::move(info)).first->second;
}

namespace {
    // The suffix from the first dot ("tar.gz"), lower-cased: every "*.suffix" glob gives the
    // same answer for all names that share it. Empty for names without one.
    std::string suffixKey(std::string_view name)
    {
        std::string key;
        // The search skips a leading dot: ".bashrc" has no suffix, ".config.json" gives "json",
        // "a.tar.gz" gives "tar.gz". A name ending in its first counted dot, such as "notes.",
        // gives an empty key.
        const std::size_t dot = name.find('.', name.starts_with('.') ? 1 : 0);
        if (dot == std::string_view::npos || dot + 1 >= name.size())
            return key;
        key.reserve(name.size() - dot);
        for (char c : name.substr(dot + 1))
            key.push_back(asciiLower(c));
        return key;
    }
}

std::shared_ptr<const MimeInfo> MimeTypeCache::forFileName(std::string_view name)
{
    // Names without a dot are asked for each time.
    std::string key = suffixKey(name);
    if (!key.empty()) {
        std::shared_lock lock(mutex_);
        const auto found = bySuffix_.find(key);
        if (found != bySuffix_.end())
            return found->second;
    }
    static const QMimeDatabase database;
    // With a suffix, a made-up name stands in for the real one ("Photo.JPG" is asked as "x.jpg"),
    // so the answer depends on the key alone and may be stored under it.
    const QString probe = key.empty() ? QString::fromUtf8(name.data(), qsizetype(name.size()))
                                      : QStringLiteral("x.") + QString::fromStdString(key);
    const QList<QMimeType> types = database.mimeTypesForFileName(probe);
    std::shared_ptr<const MimeInfo> info = types.isEmpty() ? nullptr : make(types.front());
    if (!key.empty()) {
        std::unique_lock lock(mutex_);
        // Emptied as a whole once past the limit, which bounds memory; records still held by
        // callers or by `byType_` live on.
        if (bySuffix_.size() > 4096)
            bySuffix_.clear();
        bySuffix_.emplace(std::move(key), info);
    }
    return info;
}

std::shared_ptr<const MimeInfo> MimeTypeCache::forData(std::string_view head)
{
    static const QMimeDatabase database;
    // `fromRawData` does not copy: the array borrows the bytes of `head`, which must stay valid
    // until the database has answered.
    return make(database.mimeTypeForData(
        QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size()))));
}

std::shared_ptr<const MimeInfo> MimeTypeCache::directory() { return forName("inode/directory"); }

std::shared_ptr<const MimeInfo> MimeTypeCache::forName(const std::string& mimeName)
{
    static const QMimeDatabase database;
    return make(database.mimeTypeForName(QString::fromStdString(mimeName)));
}

MimeKindLookup::MimeKindLookup(std::shared_ptr<const MimeKindTable> table)
    : table_(std::move(table))
{
}

void MimeKindLookup::remember(
    Remembered& map, std::string key, std::shared_ptr<const MimeInfo> info)
{
    // Clearing before the insertion keeps a map at 4096 entries or fewer. Lookups afterwards
    // simply go to the shared cache again.
    if (map.size() >= rememberedLimit)
        map.clear();
    map.emplace(std::move(key), std::move(info));
}

std::shared_ptr<const MimeInfo> MimeKindLookup::forFileName(std::string_view name)
{
    std::string key = suffixKey(name);
    // Two maps, because the same key means different things: a file named "gz" must not get the
    // answer for the suffix "gz".
    Remembered& remembered = key.empty() ? byName_ : bySuffix_;
    if (key.empty()) {
        // Most names without a dot (object names, hashes) can meet no glob at all.
        if (table_ && name.find('.') == std::string_view::npos && !table_->nameMayHaveGlob(name))
            return nullptr;
        key = std::string(name);
    }
    const auto found = remembered.find(key);
    if (found != remembered.end())
        return found->second;
    auto info = MimeTypeCache::shared().forFileName(name);
    remember(remembered, std::move(key), info);
    return info;
}

std::shared_ptr<const MimeInfo> MimeKindLookup::forData(std::string_view head)
{
    // Without a type from the table the shared cache decides, and that answer is not remembered
    // here, since `byType_` is keyed by the type the table gives.
    const auto type = table_ ? table_->typeForData(head) : std::nullopt;
    if (!type)
        return MimeTypeCache::shared().forData(head);
    const auto found = byType_.find(std::string(*type));
    if (found != byType_.end())
        return found->second;
    auto info = MimeTypeCache::shared().forName(std::string(*type));
    remember(byType_, std::string(*type), info);
    return info;
}

std::shared_ptr<const MimeInfo> MimeKindLookup::directory()
{
    if (!directory_)
        directory_ = MimeTypeCache::shared().directory();
    return directory_;
}

} // namespace platform
