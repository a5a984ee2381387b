#include "Dragnet/store/History.h"

#include "Platform/Services.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"

#include <QVariantList>
#include <algorithm>

namespace trawler {

namespace {

    bool isNumber(const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    }

    // Canonically equivalent texts (a precomposed letter and its decomposed form) are the same
    // query; letter case is not ignored.
    bool sameQuery(const QString& a, const QString& b)
    {
        return a == b
            || a.normalized(QString::NormalizationForm_C)
            == b.normalized(QString::NormalizationForm_C);
    }

} // namespace

std::optional<HistoryItem> HistoryItem::fromDictionary(const QVariantMap& dictionary)
{
    const QVariant text = dictionary.value(QStringLiteral("queryString"));
    const QVariant date = dictionary.value(QStringLiteral("performedDate"));
    if (text.typeId() != QMetaType::QString || !isNumber(date))
        return std::nullopt;
    return HistoryItem { text.toString(), date.toDouble() };
}

QVariantMap HistoryItem::dictionary() const
{
    return { { QStringLiteral("queryString"), queryString },
        { QStringLiteral("performedDate"), performedDate } };
}

void History::addQuery(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!platform::services().defaults->boolForKey(historyEnabledKey)) {
        save({});
        return;
    }
    std::vector<HistoryItem> items = load();
    // The cap comes before dropping the old copy, so re-adding a stored text to a full history
    // leaves one entry fewer.
    while (items.size() >= static_cast<std::size_t>(maxHistoryItems))
        items.erase(items.begin());
    std::erase_if(
        items, [&](const HistoryItem& item) { return sameQuery(item.queryString, trimmed); });
    items.push_back({ trimmed, platform::services().clock->wallTime() });
    save(items);
}

QStringList History::queries()
{
    QStringList texts;
    const std::vector<HistoryItem> items = load();
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        texts.push_back(item->queryString);
    return texts;
}

void History::clear() { save({}); }

void History::save(const std::vector<HistoryItem>& items)
{
    QVariantList stored;
    for (const HistoryItem& item : items)
        stored.push_back(item.dictionary());
    platform::services().defaults->setObject(stored, historyKey);
    platform::NotificationCenter::defaultCenter().post(HistoryChanged);
}

std::vector<HistoryItem> History::load()
{
    const QVariant stored = platform::services().defaults->objectForKey(historyKey);
    if (stored.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList entries = stored.toList();
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return {};
    }
    // Only the newest entries that read: a settings file written elsewhere may hold any number,
    // and every reader (the menu most of all) would pay for each of them.
    std::vector<HistoryItem> items;
    for (auto entry = entries.crbegin();
         entry != entries.crend() && items.size() < static_cast<std::size_t>(maxHistoryItems);
         ++entry) {
        if (auto item = HistoryItem::fromDictionary(entry->toMap()))
            items.push_back(std::move(*item));
    }
    std::reverse(items.begin(), items.end());
    return items;
}

} // namespace trawler
