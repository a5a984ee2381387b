#pragma once

#include "Dragnet/language/ApplicationNamesSource.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace trawler {

class QueryContainer;

// A completion of the typed query. `text` is the whole text the field holds once the completion
// is accepted. `isMainText` says whether it continues the typed text (drawn in grey behind it)
// or is a separate suggestion (an application name that holds the typed words elsewhere).
struct AutoCompleteResult {
    QString text;
    bool isMainText = false;

    bool operator==(const AutoCompleteResult&) const = default;
};

// Computes the completion shown behind the query field: the next word of a command phrase, else
// a static word (dates, months, kinds, remembered folders) or an application name.
class SearchAutoComplete {
public:
    static SearchAutoComplete& shared();

    std::optional<AutoCompleteResult> suggestCompletion(const QueryContainer& query) const;

    // The static words completion offers after a colon or punctuation, built afresh each call.
    static QStringList commandRecognisersAutoCompleteWords();

    // The application names come from here; without a source there are none.
    void setApplicationNamesSource(std::shared_ptr<ApplicationNamesSource> source);

    // The lower-cased texts of the searched queries; completion does not read them.
    void insertRecentItem(const QString& lowercasedQuery);
    QSet<QString> recentItems() const;

private:
    static std::pair<QString, QString> splitStringAtWhiteSpace(const QString& text);
    static std::optional<AutoCompleteResult> suggestCommandCompletion(const QueryContainer* query);
    static std::optional<AutoCompleteResult> suggestCommandCompletionUsingStaticWords(
        const QString& forString);
    static std::optional<AutoCompleteResult> matchWordSet(
        const QStringList& stringsWeCanMatchAgainst, const QString& forString);
    QStringList namesOfAllApps() const;

    mutable std::mutex mutex_;
    std::shared_ptr<ApplicationNamesSource> applicationNames_;
    QSet<QString> recentItems_;
};

} // namespace trawler
