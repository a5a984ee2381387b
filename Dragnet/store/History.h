#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace trawler {

// One recorded query, as stored: {"queryString": text, "performedDate": seconds since 1970}.
struct HistoryItem {
    QString queryString; // trimmed of white space and line breaks
    double performedDate = 0;

    // None unless "queryString" holds a string and "performedDate" a number.
    static std::optional<HistoryItem> fromDictionary(const QVariantMap& dictionary);
    QVariantMap dictionary() const;
};

// The most recent queries the user searched for, kept in the application's user defaults under
// "history" (oldest first) and nowhere else, so every read sees the latest write. Queries are
// recorded only while the user default "historyEnabled" is true. Used from the main thread.
struct History {
    static constexpr int maxHistoryItems = 25;
    // Posted on the default notification centre, with no object, every time the history is
    // written (also when nothing changed).
    static constexpr QLatin1String HistoryChanged { "HistoryChangedNotification" };
    static constexpr QLatin1String historyKey { "history" };
    static constexpr QLatin1String historyEnabledKey { "historyEnabled" };

    // Records the trimmed text as the newest entry, dropping an older copy of it and, when the
    // history is full, the oldest entry. An empty text changes nothing; with "historyEnabled"
    // false the stored history is emptied instead.
    static void addQuery(const QString& query);
    // The stored texts, newest first: at most `maxHistoryItems`, however many are stored.
    static QStringList queries();
    static void clear();

private:
    static void save(const std::vector<HistoryItem>& items);
    // The newest `maxHistoryItems` entries that read, oldest first; a stored value of another
    // shape reads as empty, an entry that does not read is skipped.
    static std::vector<HistoryItem> load();
};

} // namespace trawler
