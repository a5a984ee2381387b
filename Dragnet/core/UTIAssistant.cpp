/*
 * Answers two questions about a file from its extension and, if need be, its path: which text
 * names its kind, and whether that kind fits a word. A kind is looked up in the per-extension
 * cache first, then in the type registry, and the answer is stored for the next caller, even when
 * it is "no kind". The path is fetched only when the extension gives nothing or the preference
 * asks for the file manager's text. The word test starts from the same kind text and goes on to
 * the registry's type declaration only when that does not match.
 */
#include "Dragnet/core/UTIAssistant.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Platform/foundation/UserDefaults.h"

#include <QStringList>
#include <QVariantList>
#include <algorithm>

namespace trawler {

namespace {

    QString upperCasedFirstCharacter(const QString& text)
    {
        if (text.isEmpty())
            return text;
        // A character beyond U+FFFF takes two UTF-16 units, and toUpper() needs both together to
        // map it. A lone high surrogate at the end counts as one unit.
        const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
        return text.left(first).toUpper() + text.mid(first);
    }

    // The entries of a list value whose every entry is a text; nothing for any other shape.
    QStringList textList(const QVariant& value)
    {
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList();
        if (value.typeId() != QMetaType::QVariantList)
            return {};
        QStringList texts;
        for (const QVariant& entry : value.toList()) {
            // One entry that is not a text voids the whole list, so callers never see a partial
            // one.
            if (entry.typeId() != QMetaType::QString)
                return {};
            texts.append(entry.toString());
        }
        return texts;
    }

    // The empty text is contained in nothing.
    bool contains(const QString& text, const QString& part)
    {
        // Qt finds an empty part in every text, so without the first test a word that has no
        // substitute would match everything.
        return !part.isEmpty() && text.contains(part, Qt::CaseSensitive);
    }

} // namespace

UTIAssistant::UTIAssistant(std::shared_ptr<const platform::TypeRegistry> registry)
    : registry_(std::move(registry))
    , utiSubstitutions {
        { QStringLiteral("video"), QStringLiteral("movie") },
        { QStringLiteral("sound"), QStringLiteral("audio") },
        { QStringLiteral("music"), QStringLiteral("audio") },
        { QStringLiteral("app"), QStringLiteral("com.apple.application") },
        { QStringLiteral("pdf"), QStringLiteral("com.adobe.pdf") },
    }
{
}

UTIAssistant& UTIAssistant::shared()
{
    // Never deleted, so the instance stays usable while other statics are destroyed at exit.
    static UTIAssistant* const instance = new UTIAssistant(platform::TypeRegistry::system());
    return *instance;
}

UTIAssistant::CacheItem UTIAssistant::kindStringCacheItem(const QString& ext)
{
    lock.wait();
    CacheItem item;
    // A stored nullopt means the registry was asked and had no kind; a missing entry leaves the
    // state at noEntry. The caller needs the difference to know whether to ask.
    if (const auto found = kindStringCache.constFind(ext); found != kindStringCache.constEnd()) {
        item.state = found.value() ? CacheState::kind : CacheState::noKind;
        item.kind = found.value().value_or(QString());
    }
    lock.signal();
    return item;
}

void UTIAssistant::store(const QString& ext, const std::optional<QString>& kind)
{
    lock.wait();
    // Replaces an existing entry, which is how finderKindStringForFile() overrides a kind cached
    // earlier.
    kindStringCache.insert(ext, kind);
    lock.signal();
}

std::optional<QString> UTIAssistant::kindStringForExtension(const QString& ext)
{
    if (ext.isEmpty())
        return std::nullopt;
    const CacheItem cached = kindStringCacheItem(ext);
    if (cached.state == CacheState::kind)
        return cached.kind;
    if (cached.state == CacheState::noKind)
        return std::nullopt;

    // Two threads asking for one new extension both ask the registry; the later store wins,
    // with the same value.
    const std::optional<QString> identifier = registry_->preferredIdentifierForExtension(ext);
    const std::optional<QString> description
        = identifier ? registry_->descriptionOf(*identifier) : std::nullopt;
    const std::optional<QString> kind
        = description ? std::optional(upperCasedFirstCharacter(*description)) : std::nullopt;
    // Stored even when there is no kind, so later calls for an unknown extension end at the cache.
    store(ext, kind);
    return kind;
}

std::optional<QString> UTIAssistant::finderKindStringForFile(const QString& fileURL)
{
    const std::optional<QString> kind = registry_->localizedTypeDescriptionOfFile(fileURL);
    if (!kind)
        return std::nullopt;
    // Without a slash, lastIndexOf() gives -1 and the name is the whole text. For
    // "/a/report.tar.gz" the last dot is at 10 in the name and the kind is stored under "gz";
    // ".profile" and "notes." store nothing.
    const QString name = fileURL.mid(fileURL.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    if (dot > 0 && dot + 1 < name.size())
        store(name.mid(dot + 1), kind);
    return kind;
}

QString UTIAssistant::kindStringForFile(const QString& ext, const FileURLSupplier& fileURLSupplier)
{
    const auto defaults = platform::UserDefaults::standard();
    const bool useFinderKind
        = defaults && defaults->boolForKey(PreferencesKeys::UseFinderKindField);
    // With the preference on, the cache is not read: the file itself is asked about at each call,
    // and its kind is still stored for the extension.
    if (!useFinderKind) {
        if (const std::optional<QString> kind = kindStringForExtension(ext))
            return *kind;
    }
    const std::optional<QString> fileURL = fileURLSupplier ? fileURLSupplier() : std::nullopt;
    if (!fileURL)
        return QStringLiteral("Document");
    return finderKindStringForFile(*fileURL).value_or(QStringLiteral("Document"));
}

bool UTIAssistant::utiInformationIncludesWord(
    const QString& ext, const FileURLSupplier& fileURLSupplier, const QString& word)
{
    // Keys match exactly: "video" also searches for "movie", while a word without an entry yields
    // an empty substitute that contains() rejects.
    const QString substitute = utiSubstitutions.value(word);
    const auto includesWord
        = [&](const QString& text) { return contains(text, word) || contains(text, substitute); };

    // The fallback "Document" is searched like a real kind, so the word "document" matches a file
    // whose kind is unknown.
    if (includesWord(kindStringForFile(ext, fileURLSupplier).toLower()))
        return true;

    const std::optional<QString> identifier = registry_->preferredIdentifierForExtension(ext);
    if (!identifier)
        return false;
    const std::optional<QVariantMap> declaration = registry_->declarationOf(*identifier);
    if (!declaration)
        return false;

    // A MIME name counts by its subtype: the top-level type names no kind the user means
    // ("application/octet-stream" is the parent of nearly every type, "application/pdf" is no
    // application); the kinds it stands for are in the identifiers the type conforms to.
    const auto subtypes = [](QStringList names) {
        // Without a slash, indexOf() gives -1 and mid(0) keeps the name whole: "public.movie"
        // stays, "video/mp4" becomes "mp4".
        for (QString& name : names)
            name = name.mid(name.indexOf(u'/') + 1);
        return names;
    };
    QStringList texts = subtypes(textList(declaration->value(QStringLiteral("UTTypeConformsTo"))));
    const QVariant description = declaration->value(QStringLiteral("UTTypeDescription"));
    if (description.typeId() == QMetaType::QString)
        texts.append(description.toString());
    const QVariant tags = declaration->value(QStringLiteral("UTTypeTagSpecification"));
    if (tags.typeId() == QMetaType::QVariantMap) {
        const QVariantMap tagClasses = tags.toMap();
        for (const char* tagClass : { "public.filename-extension", "com.apple.ostype" })
            texts.append(textList(tagClasses.value(QString::fromLatin1(tagClass))));
        texts.append(subtypes(textList(tagClasses.value(QStringLiteral("public.mime-type")))));
    }
    return std::any_of(texts.begin(), texts.end(),
        [&](const QString& text) { return includesWord(text.toLower()); });
}

} // namespace trawler
