/*
 * Turns the command found in a query into a metadata predicate and runs it on the source's one
 * live query object. search() asks the subclass's predicateFor() for the predicate, which the
 * content source builds from a whole phrase and the other two from an attribute table, and then
 * passes each batch to the delegate. Since successive searches share that query object, each one
 * stops its predecessor first. The callbacks lock a weak pointer to the source, so results reach
 * the delegate only while a shared_ptr still owns the source.
 */
#include "Dragnet/commands/SpotlightCommandDataSource.h"

#include "Dragnet/commands/SpotlightCommandSearch.h"
#include "Dragnet/engines/SpotlightQuerySet.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"

#include <array>

namespace trawler {

namespace {

    // The size is spelled out, so it must change with the list: a count too large would leave null
    // pointers at the end, which cannot be appended to a predicate.
    constexpr std::array<const char*, 39> metadataAttributes {
        "kMDItemTitle",
        "kMDItemMusicalGenre",
        "kMDItemAuthors",
        "kMDItemRecordingYear",
        "kMDItemAlbum",
        "kMDItemDisplayName",
        "kMDItemSecurityMethod",
        "kMDItemAuthorAddresses",
        "kMDItemCity",
        "kMDItemComment",
        "kMDItemCopyright",
        "kMDItemEmailAddresses",
        "kMDItemFinderComment",
        "kMDItemHeadline",
        "kMDItemInstructions",
        "kMDItemOrganizations",
        "kMDItemParticipants",
        "kMDItemStateOrProvince",
        "kMDItemSubject",
        "kMDItemTheme",
        "kMDItemAuthorEmailAddresses",
        "kMDItemFocalLength",
        "kMDItemAcquisitionMake",
        "kMDItemAcquisitionModel",
        "kMDItemISOSpeed",
        "kMDItemLayerNames",
        "kMDItemProfileName",
        "kMDItemResolutionWidthDPI",
        "kMDItemResolutionHeightDPI",
        "kMDItemExposureTimeSeconds",
        "kMDItemNamedLocation",
        "kMDItemPixelHeight",
        "kMDItemPixelWidth",
        "kMDItemDirector",
        "kMDItemProducer",
        "kMDItemPerformers",
        "kMDItemComposer",
        "kMDItemLyricist",
        "kMDItemTimeSignature",
    };

    // All eight also stand in the metadata list, so a metadata search covers these attributes too.
    constexpr std::array<const char*, 8> authorAttributes {
        "kMDItemAuthors",
        "kMDItemAuthorAddresses",
        "kMDItemAuthorEmailAddresses",
        "kMDItemDirector",
        "kMDItemProducer",
        "kMDItemPerformers",
        "kMDItemComposer",
        "kMDItemLyricist",
    };

} // namespace

void SpotlightCommandDataSource::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    // Stands before the early returns, so that a null query, or one without this source's command,
    // still ends the previous search.
    spotlightQuery->stop();
    if (!query || !handler)
        return;
    // Only a missing command leaves here, without a finished report, in step with
    // willReportFinished(). A command holding nothing but blanks can give an empty string, which
    // still counts as a predicate and goes on to perform().
    const std::optional<std::string> predicate = predicateFor(*query);
    if (!predicate)
        return;
    // The query belongs to the source; the callback reaches the source weakly so the two do not
    // keep each other alive, and holds the handler until it is dropped.
    std::weak_ptr<SearchDataSource> weakSelf = weak_from_this();
    const auto finished = [weakSelf, handler, query] {
        if (const auto self = weakSelf.lock())
            handler->searchDataSourceFinishedSearch(self, query);
    };
    // The manager keeps no result outside the search location: the walk stays inside it.
    spotlightQuery->withinFolders = SpotlightQuerySet::foldersKeptBy(*query);
    // The finished callback is passed as a copy, so it can still be called below when perform()
    // returns false; that report then reaches the handler before search() returns.
    const bool started = spotlightQuery->perform(
        *predicate, nullptr,
        [weakSelf, handler](std::vector<SearchResult> batch) {
            if (const auto self = weakSelf.lock())
                handler->searchResults(std::move(batch), self);
        },
        finished);
    // A refused predicate finds nothing, and the search must not wait for it.
    if (!started)
        finished();
}

void SpotlightCommandDataSource::searchShouldStop()
{
    // The finished call holds the manager, which holds this source: it must not outlive the
    // search.
    spotlightQuery->stop();
}

std::string SpotlightCommandDataSource::quoted(QStringView text)
{
    QString escaped = text.toString();
    // Backslashes go first: in the other order, the backslash put before a quote would itself be
    // doubled and the quote would end the literal.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return "\"" + escaped.toStdString() + "\"";
}

std::string SpotlightCommandDataSource::anyAttributeHoldsAnyWordPredicate(
    std::span<const char* const> attributes, const QString& content)
{
    // For two attributes and "red fox" this gives four clauses: red and fox for the first
    // attribute, then both for the second. One true clause is enough for a match. Empty parts are
    // skipped because a double blank would otherwise add the pattern "**", which fits any text.
    const QStringList words = content.split(u' ', Qt::SkipEmptyParts);
    std::string predicate;
    for (const char* attribute : attributes) {
        for (const QString& word : words) {
            if (!predicate.empty())
                predicate += " || ";
            predicate += attribute;
            predicate += " like[cd] ";
            predicate += quoted(QString(u'*' + word + u'*'));
        }
    }
    return predicate;
}

std::optional<std::string> SpotlightContentSearchDataSource::predicateFor(
    const QueryContainer& query) const
{
    const auto command = query.findCommand<SpotlightContentSearch>();
    if (!command)
        return std::nullopt;
    // The phrase stays one literal, blanks included, and no asterisks are put around it, unlike
    // the words of the other two sources.
    return "kMDItemTextContent like[cd] " + quoted(command->contentString);
}

std::span<const char* const> SpotlightMetadataSearchDataSource::attributes()
{
    return metadataAttributes;
}

std::optional<std::string> SpotlightMetadataSearchDataSource::predicateFor(
    const QueryContainer& query) const
{
    const auto command = query.findCommand<SpotlightMetadataSearch>();
    if (!command)
        return std::nullopt;
    // The predicate grows with both factors: two words over 39 attributes make 78 clauses.
    return anyAttributeHoldsAnyWordPredicate(attributes(), command->content);
}

std::span<const char* const> SpotlightAuthorSearchDataSource::attributes()
{
    return authorAttributes;
}

std::optional<std::string> SpotlightAuthorSearchDataSource::predicateFor(
    const QueryContainer& query) const
{
    const auto command = query.findCommand<SpotlightAuthorSearch>();
    if (!command)
        return std::nullopt;
    return anyAttributeHoldsAnyWordPredicate(attributes(), command->content);
}

} // namespace trawler
