#pragma once

#include "Dragnet/engines/SpotlightQuery.h"
#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchResult.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trawler {

class QueryContainer;

// A source that answers one kind of metadata command (content, metadata or author) with one live
// metadata query built from the command's text. It passes every batch on unchanged and reports
// finished once everything has been gathered once (at once for a predicate the parser refuses,
// at the query's time limit for a gathering that has not ended by then), so that the search
// ends; it reports no error or invalid query. Its query keeps running, and may still add what
// changes, until the next search of the source, `searchShouldStop()`, or the query's own time
// limit ends it. A query without a command of the source's kind gets nothing from it.
class SpotlightCommandDataSource : public SearchDataSource {
public:
    bool searchNeverEnds() const override { return neverEnds; }
    // On the calling (main) thread; returns at once.
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    // Drops the batch callback and the finished report, then stops the query.
    void searchShouldStop() override;
    bool willReportFinished(const QueryContainer& query) const override
    {
        return predicateFor(query).has_value();
    }

    // The predicate for the query's first command of the source's kind; nothing without one.
    virtual std::optional<std::string> predicateFor(const QueryContainer& query) const = 0;

    // User text as a predicate literal: in double quotes, with every backslash doubled and every
    // double quote escaped, so the text can never end the literal. Wildcards keep their meaning.
    static std::string quoted(QStringView text);
    // One clause `key like[cd] "*word*"` per attribute and, within it, per word of `content`
    // (split at blanks), joined with " || "; empty when `content` holds no word.
    static std::string anyAttributeHoldsAnyWordPredicate(
        std::span<const char* const> attributes, const QString& content);

    bool neverEnds = false;
    std::shared_ptr<SpotlightQuery> spotlightQuery = SpotlightQuery::make();
};

class SpotlightContentSearchDataSource final : public SpotlightCommandDataSource {
public:
    std::string debugDescription() const override { return "SpotlightContent"; }
    std::optional<std::string> predicateFor(const QueryContainer& query) const override;
};

class SpotlightMetadataSearchDataSource final : public SpotlightCommandDataSource {
public:
    std::string debugDescription() const override { return "SpotlightMetadata"; }
    std::optional<std::string> predicateFor(const QueryContainer& query) const override;

    // The 39 attributes searched, in predicate order.
    static std::span<const char* const> attributes();
};

class SpotlightAuthorSearchDataSource final : public SpotlightCommandDataSource {
public:
    std::string debugDescription() const override { return "Author"; }
    std::optional<std::string> predicateFor(const QueryContainer& query) const override;

    // The 8 attributes that name people, in predicate order.
    static std::span<const char* const> attributes();
};

} // namespace trawler
