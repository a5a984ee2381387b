/*
 * Checks how a query decides whether a found item is kept. Most tests build a query with a fixed
 * ignore list, give it a made-up path and compare the verdict; others cover the search location,
 * the folders along a path that hold search words, and use from several threads. The verdict runs
 * through the name words, then the ignore list, then the commands, and stops at the first failure.
 * Where there is a faster or narrower way to ask, such as a prepared matcher, a location prefix or
 * one folder at a time, the tests require the same answer as from the general one.
 */
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/IgnoreListMatcher.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchResult.h"

#include <QLocale>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

using namespace trawler;

namespace {

// A command that keeps the paths it was asked about and passes everything but `rejected`.
class RecordingCommand final : public CommandImplementation {
public:
    explicit RecordingCommand(std::string rejected)
        : rejected_(std::move(rejected))
    {
    }
    QString commandExample() const override { return {}; }
    bool commandImpApply(const SearchResult& to) const override
    {
        // The path is noted before the verdict, so a rejected path appears in the list too. A path
        // missing from it shows that the command was not reached.
        asked.push_back(to.path);
        return to.path != rejected_;
    }
    // It is mutable because commandImpApply is const. Adding to it is not synchronised, so this
    // command suits tests on one thread.
    mutable std::vector<std::string> asked;

private:
    std::string rejected_;
};

SearchResult result(std::string path)
{
    SearchResult made;
    made.path = std::move(path);
    return made;
}

QueryContainer queryFor(const QString& text)
{
    QueryContainer query(text, std::nullopt);
    // The first list holds pieces of folder paths, the second holds extensions without their dot.
    // Tests that need other entries replace the whole list afterwards.
    query.ignoreList = IgnoreItems({ "build", "/Caches/" }, { "log" });
    return query;
}

struct Case {
    const char* text;
    const char* path;
    bool passes;
    // When set, the case runs with a CaseSensitive command added to the parsed query.
    bool caseSensitive = false;
};

} // namespace

TEST(Filter, SearchResultPassesQueryFiltering)
{
    // Every plain word has to be in the name, so "report q4" fails on "Q3 Report.pdf", while a
    // word after a minus must be absent. Ignored entries match as pieces of the path: "build"
    // hides "rebuild", but "/Caches/" with its slashes needs a whole folder of that name. A "log"
    // without a dot, as in "alog", is no extension.
    const Case cases[] = {
        { "", "/a/b.txt", true },
        { "report", "/d/Q3 Report.pdf", true },
        { "report", "/d/Q3 Report.pdf", false, true },
        { "Report", "/d/Q3 Report.pdf", true, true },
        { "report", "/report/notes.txt", false }, // only the name counts
        { "q3 report", "/d/Q3 Report.pdf", true },
        { "report q4", "/d/Q3 Report.pdf", false },
        { "", "/Users/a/rebuild/x.txt", false }, // an ignored folder matches anywhere
        { "", "/Users/a/Build/x.txt", true }, // ... but with its case
        { "", "/Users/a/Library/Caches/x", false },
        { "", "/a/a.log", false },
        { "", "/a/a.LOG", true }, // extensions compare exactly
        { "", "/a/alog", true },
        { "\"Rep\"", "/x/Report.pdf", true },
        { "\"Rep\"", "/x/report.pdf", false }, // quoted words keep their case
        { "ärger", "/x/ÄRGER und Mühe.txt", true },
        { "img", "/p/IMG.jpg", true },
        { "*", "/p/anything", true },
        { "-old report", "/p/Old report.txt", false },
        { "-old report", "/p/new report.txt", true },
        // A name that is not UTF-8 is compared decoded, its bad bytes as U+FFFD.
        { "notes", "/d/caf\xE9 notes.txt", true },
        { "café", "/d/caf\xE9 notes.txt", false },
        // Composed and decomposed accents are the same text, either way round.
        { "café", "/d/Cafe\xCC\x81 menu.txt", true },
        { "cafe\xCC\x81", "/d/Caf\xC3\xA9 menu.txt", true },
        { "Café", "/d/Cafe\xCC\x81 menu.txt", true, true },
        { "\"Café\"", "/d/Cafe\xCC\x81 menu.txt", true },
        { "cafe", "/d/Caf\xC3\xA9 menu.txt", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.path);
        QueryContainer query = queryFor(QString::fromUtf8(c.text));
        // The command is added after parsing, so the text itself needs no words that ask for case
        // sensitivity.
        if (c.caseSensitive)
            query.commandsFoundInQuery.push_back(std::make_shared<CaseSensitive>());
        EXPECT_EQ(query.searchResultPassesQueryFiltering(result(c.path)), c.passes);
    }
}

TEST(Filter, EmptyIgnoreEntriesHideNothing)
{
    QueryContainer query = queryFor("");
    // Taken literally, an empty entry would be found in every path, and an empty extension would
    // fit README, which has none. Both must be passed over while the entries beside them still
    // work.
    query.ignoreList = IgnoreItems({ QString(), "build" }, { QString(), "log" });
    EXPECT_TRUE(query.searchResultPassesQueryFiltering(result("/a/b.txt")));
    EXPECT_TRUE(query.searchResultPassesQueryFiltering(result("/a/README")));
    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/a/build/b.txt")));
    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/a/b.log")));
}

TEST(Filter, IgnoredFoldersMatchTheComposedTextOfAnyPath)
{
    // Paths arrive composed, decomposed, or not UTF-8 at all; entries are typed either way. An
    // entry hides an item where the composed path holds the composed entry, with its case.
    struct Row {
        const char* entry;
        const char* path;
        bool passes;
    };
    // Some rows are near misses: "/go/pkg/" starts to match twice in "/h/go/pk/go/x" without being
    // completed, and "b/" does not fit "/a/b" because no slash is added to the end of a path. The
    // split literals keep the "b" of "bung" from being read as another hexadecimal digit of the
    // escape before it.
    const Row rows[] {
        { "R\xC3\xA9sum\xC3\xA9", "/a/R\xC3\xA9sum\xC3\xA9/x.txt", false },
        { "R\xC3\xA9sum\xC3\xA9", "/a/Re\xCC\x81sume\xCC\x81/x.txt", false },
        { "Re\xCC\x81sume\xCC\x81", "/a/R\xC3\xA9sum\xC3\xA9/x.txt", false },
        { "Re\xCC\x81sume\xCC\x81", "/a/Re\xCC\x81sume\xCC\x81/x.txt", false },
        // The bytes of "Cafe" stand in the decomposed path, but its text is "Café".
        { "/Cafe/", "/a/Cafe\xCC\x81/x.txt", true },
        { "/Cafe/", "/a/Cafe/x.txt", false },
        { "r\xC3\xA9sum\xC3\xA9", "/a/R\xC3\xA9sum\xC3\xA9/x.txt", true },
        { "\xC3\xBC", "/a/plain/ascii.txt", true },
        // The Kelvin sign composes to the letter K.
        { "\xE2\x84\xAA", "/a/K/x.txt", false },
        // A path that is not UTF-8 is compared decoded, its bad bytes as U+FFFD.
        { "build", "/a/caf\xE9/build/x.txt", false },
        { "\xEF\xBF\xBD/", "/a/caf\xE9/x.txt", false },
        { "caf\xC3\xA9", "/a/caf\xE9/x.txt", true },
        // Entries of one or two bytes, also at the very end of the path; entries that share
        // their first byte with other places of the path.
        { "x", "/a/b/x", false },
        { "x", "/a/b/y", true },
        { "ab", "/x/ab", false },
        { "b/", "/a/b", true },
        { "/.cache/", "/h/.config/.cache/z", false },
        { "/go/pkg/", "/h/go/pk/go/x", true },
        // Non-ASCII folders with an ASCII entry, ASCII and non-ASCII names.
        { "cache",
            "/h/\xC3\x9C"
            "bung/.cache/x.txt",
            false },
        { "cache",
            "/h/\xC3\x9C"
            "bung/.Cache/n\xC3\xA4me.txt",
            true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entry) + " | " + row.path);
        QueryContainer query = queryFor("");
        query.ignoreList = IgnoreItems({ QString::fromUtf8(row.entry) }, {});
        EXPECT_EQ(query.searchResultPassesQueryFiltering(result(row.path)), row.passes);
        // The same list goes through a prepared matcher as well, and both ways of asking have to
        // agree on each row.
        const IgnoreListMatcher prepared(query.ignoreList);
        EXPECT_EQ(query.searchResultPassesQueryFiltering(result(row.path), prepared), row.passes);
    }
}

TEST(Filter, IgnoredExtensionsCompareAsTextWithoutComposing)
{
    QueryContainer query = queryFor("");
    // The second entry is U+FFFD, the character that a bad byte decodes to, so it hides the path
    // whose extension is the single byte E9. The first holds a composed "ä" and leaves the
    // decomposed spelling alone, unlike folder entries, which are composed before comparing.
    query.ignoreList = IgnoreItems({}, { QString::fromUtf8("l\xC3\xA4s"), "\xEF\xBF\xBD" });
    const IgnoreListMatcher prepared(query.ignoreList);
    for (const auto& [path, passes] : std::vector<std::pair<std::string, bool>> {
             { "/a/b.l\xC3\xA4s", false },
             { "/a/b.la\xCC\x88s", true },
             { "/a/b.\xE9", false },
             { "/a/b.las", true },
             { "/a/l\xC3\xA4s", true },
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(query.searchResultPassesQueryFiltering(result(path), prepared), passes);
    }
}

TEST(Filter, PathWordsDecideAsOnTheWholeLowerCasedPath)
{
    // The engine tests each match's path: the words found in the name spare reading the rest,
    // and the answer is the whole path's.
    struct Row {
        const char* words;
        const char* path;
        bool holds;
    };
    // Words may be spread over the path: in "docs report" one is in a folder and the other in the
    // name, and "a/b" even spans a separator. A composed "é" does not contain "e", and the bad
    // byte in "caf\xE9" does not count as "é", yet "notes" is still found behind it.
    const Row rows[] {
        { "report", "/d/Q3 Report.pdf", true },
        { "docs report", "/home/DOCS/Q3 Report.pdf", true },
        { "docs report", "/home/x/Q3 Report.pdf", false },
        { "\xC3\xA4rger", "/\xC3\x84RGER/x.txt", true },
        { "\xC3\xA4rger", "/h/\xC3\x84rger.txt", true },
        { "caf\xC3\xA9 menu", "/d/Cafe\xCC\x81/Menu.txt", true },
        { "caf\xC3\xA9", "/d/caf\xE9/menu.txt", false },
        { "notes", "/d/caf\xE9/notes.txt", true },
        { "a/b", "/x/A/B.txt", true },
        { "e", "/\xC3\xA9t\xC3\xA9/\xC3\xA9t\xC3\xA9", false },
        { "\xC3\xA9", "/\xC3\xA9t\xC3\xA9/plain", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.words) + " | " + row.path);
        const QueryContainer query = queryFor(QString::fromUtf8(row.words));
        // Both calls have to give the verdict of the row, so the path version may save work but
        // not change the answer.
        EXPECT_EQ(query.stringIncludesWordsFromQuery(std::string_view(row.path)), row.holds);
        EXPECT_EQ(query.pathIncludesWordsFromQuery(row.path), row.holds);
    }
}

TEST(Filter, IgnoredFoldersAreFoundAnywhereInDeepPaths)
{
    // Long entries and long paths: the entry at the very end, or one byte short of it.
    const std::string longName(300, 'n');
    // The loop makes a path of 4000 bytes in which "/d" repeats, so an entry such as "/d/d/e"
    // begins to match at nearly every folder and is completed only at the last.
    std::string deep;
    for (int level = 0; level < 2000; ++level)
        deep += "/d";
    struct Row {
        std::string entry;
        std::string path;
        bool passes;
    };
    // The second row drops one letter from the long folder, so 299 of the 300 are there and the
    // entry must not match. In the fourth row "/d/d/" is followed by "f", and the "e" comes one
    // folder too late.
    const Row rows[] {
        { "/" + longName + "/", deep + "/" + longName + "/x.txt", false },
        { "/" + longName + "/", deep + "/" + longName.substr(1) + "/x.txt", true },
        { "/d/d/e", deep + "/e/x.txt", false },
        { "/d/d/e", deep + "/f/e.txt", true },
        { "x.txt", deep + "/x.txt", false },
    };
    for (const Row& row : rows) {
        // Only the ends are shown, to keep the trace readable. The substr on the path needs at
        // least twelve bytes, which each row has.
        SCOPED_TRACE(row.entry.substr(0, 12) + " | " + row.path.substr(row.path.size() - 12));
        QueryContainer query = queryFor("");
        query.ignoreList = IgnoreItems({ QString::fromStdString(row.entry) }, {});
        EXPECT_EQ(query.searchResultPassesQueryFiltering(result(row.path)), row.passes);
    }
}

TEST(Filter, NameWordsUseOneCaseMappingWhateverTheLocale)
{
    // A default-constructed QLocale takes over the current default, which makes it the value to
    // restore at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QueryContainer query = queryFor("img");
    EXPECT_TRUE(query.searchResultPassesQueryFiltering(result("/p/IMG.jpg")));
    EXPECT_TRUE(query.stringIncludesWordsFromQuery(QStringLiteral("IMG.jpg")));
    EXPECT_TRUE(query.stringIncludesWordsFromQuery(std::string_view("IMG.jpg")));
    QLocale::setDefault(saved);
}

TEST(Filter, StepsRunInOrderAndStopAtTheFirstFailure)
{
    QueryContainer query = queryFor("report");
    auto first = std::make_shared<RecordingCommand>("/p/report 1.txt");
    // No path in this test is empty, so this command rejects nothing and only records what got
    // past the first.
    auto second = std::make_shared<RecordingCommand>("");
    query.commandsFoundInQuery = { first, second };

    // Each of these three paths fails at an earlier step: the first lacks the word, the second
    // lies in an ignored folder, the third has an ignored extension.
    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/p/notes.txt")));
    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/p/build/report.txt")));
    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/p/report.log")));
    EXPECT_TRUE(first->asked.empty()); // name and ignore list come before the commands

    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/p/report 1.txt")));
    EXPECT_TRUE(query.searchResultPassesQueryFiltering(result("/p/report 2.txt")));
    // The first command sees both paths, since they pass name and ignore list. Its rejection of
    // "report 1" ends the run, so the second command hears only of "report 2".
    EXPECT_EQ(first->asked, (std::vector<std::string> { "/p/report 1.txt", "/p/report 2.txt" }));
    EXPECT_EQ(second->asked, (std::vector<std::string> { "/p/report 2.txt" }));
}

TEST(Filter, CaseSensitiveQueriesSkipTheQuotedWordTest)
{
    // The quoted word is a name word too; case-sensitive, the name words decide alone.
    QueryContainer query = queryFor("\"Rep\" x");
    // The next line calls front(), which is undefined on an empty list, so the test stops here if
    // the quoted word was not found.
    ASSERT_EQ(query.searchWordPartsInQuotesBeforeCommands.size(), 1u);
    // The quoted word is changed to one that the path lacks, while the name words still fit. The
    // two tests now disagree, and the verdict shows whether the quoted one was run.
    query.searchWordPartsInQuotesBeforeCommands.front().textOriginalCase = "Zzz";
    EXPECT_FALSE(query.searchResultPassesQueryFiltering(result("/p/Rep x")));
    query.commandsFoundInQuery.push_back(std::make_shared<CaseSensitive>());
    EXPECT_TRUE(query.searchResultPassesQueryFiltering(result("/p/Rep x")));
}

TEST(Filter, PathIsInQueryLocation)
{
    QueryContainer query = queryFor("x");
    // A query without a location accepts any path.
    EXPECT_TRUE(query.pathIsInQueryLocation("/anywhere/at/all"));

    query.whereLocation
        = SearchLocation(SearchLocationType::singleLocation("/home/u/work"), { "/home/u/work" });
    // With this off, application files get no exemption, so the location alone decides in the four
    // checks below.
    query.showAppsFromAnywhere = false;
    EXPECT_TRUE(query.pathIsInQueryLocation("/home/u/work/a.txt"));
    EXPECT_TRUE(query.pathIsInQueryLocation("/home/u/work"));
    // "workshop" shares its first letters with "work" but is another folder: a match has to end at
    // a path separator or at the end of the path.
    EXPECT_FALSE(query.pathIsInQueryLocation("/home/u/workshop/a.txt"));
    EXPECT_FALSE(query.pathIsInQueryLocation("/usr/share/applications/editor.desktop"));

    query.showAppsFromAnywhere = true;
    // Now the ".desktop" ending lets an application in from outside the location. The ending is
    // compared with its case, so ".DESKTOP" stays out.
    EXPECT_TRUE(query.pathIsInQueryLocation("/usr/share/applications/editor.desktop"));
    EXPECT_FALSE(query.pathIsInQueryLocation("/usr/share/applications/editor.DESKTOP"));

    // Without this flag the location is not tested at all, so even a path that is no application
    // passes.
    query.querySearchArguments.checkPathForResults = false;
    EXPECT_TRUE(query.pathIsInQueryLocation("/usr/share/anything"));
}

// A search's walk places its matches by the walked folder's beginning alone where that decides
// as the location test does; elsewhere each path is tested.
TEST(Filter, LocationPrefixBelowAFolderDecidesAsTheLocationDoes)
{
    struct Row {
        std::vector<std::string> location;
        const char* folder;
        // A value is the beginning that places a path inside the location without further test;
        // nullopt means that each path has to be tested on its own.
        std::optional<std::string> prefix;
    };
    // The walked folder has to lie in the location or be it. If the location is deeper, as
    // "/home/u/work/a" is below "/home/u/work", some paths under the folder are outside, so no
    // beginning can decide. The beginning ends in one slash even for a folder given with two, and
    // one fitting location among several is enough.
    const std::vector<Row> rows = {
        { { "/home/u/work" }, "/home/u/work", "/home/u/work/" },
        { { "/home/u/work/" }, "/home/u/work//", "/home/u/work/" },
        { { "/home/u/work//" }, "/home/u/work", std::nullopt },
        { { "/home/u" }, "/home/u/work", "/home/u/work/" },
        { { "/home/u/work" }, "/home/u/workshop", std::nullopt },
        { { "/home/u/work/a" }, "/home/u/work", std::nullopt },
        { { "/elsewhere", "/home/u/work" }, "/home/u/work", "/home/u/work/" },
        { { "/" }, "/", "/" },
        { { "/" }, "/home", "/home/" },
        { { "/home" }, "/", std::nullopt },
        { { "/home/u" }, "", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.location.front()) + " | " + row.folder);
        QueryContainer query = queryFor("x");
        query.showAppsFromAnywhere = false;
        query.whereLocation = SearchLocation(
            SearchLocationType::singleLocation(row.location.front()), row.location);
        const auto prefix = query.locationPrefixBelow(row.folder);
        EXPECT_EQ(prefix, row.prefix);
        if (!prefix)
            continue;
        // Whatever follows the beginning, the location test agrees.
        for (const char* tail : { "a", "a/b.txt", "/a", ".hidden/x" })
            EXPECT_TRUE(query.pathIsInQueryLocation(*prefix + tail)) << *prefix + tail;
    }
    QueryContainer anywhere = queryFor("x");
    // The empty beginning fits every path, so nothing needs testing. It must not be confused with
    // nullopt, which asks for a test of each path.
    EXPECT_EQ(anywhere.locationPrefixBelow("/any"), std::string());
    anywhere.whereLocation = SearchLocation(SearchLocationType::singleLocation("/a"), { "/a" });
    // Switching the location test off gives the same empty beginning, although "/b" is outside the
    // location "/a".
    anywhere.querySearchArguments.checkPathForResults = false;
    EXPECT_EQ(anywhere.locationPrefixBelow("/b"), std::string());
}

TEST(Filter, ExpandMatchingItemsForSearchResult)
{
    struct Expansion {
        const char* text;
        const char* path;
        // When no folder holds a word the expansion is nullopt, not an empty list.
        std::optional<std::vector<std::string>> folders;
    };
    // A folder is cut off after the part that holds the word, so "alpha" gives
    // ".../projects/alpha" without "notes". It is listed once for each place where the word is
    // found: "a" stands twice in "alpha", which therefore appears twice. Case and accents are
    // ignored or composed only for the search; the folder returned keeps its own spelling.
    const Expansion cases[] = {
        { "alpha", "/Users/a/projects/alpha/notes/plan.txt",
            std::vector<std::string> { "/Users/a/projects/alpha" } },
        { "a", "/Users/a/projects/alpha/notes/plan.txt",
            std::vector<std::string> {
                "/Users/a", "/Users/a/projects/alpha", "/Users/a/projects/alpha" } },
        { "ALPHA", "/Users/a/projects/Alpha/plan.txt",
            std::vector<std::string> { "/Users/a/projects/Alpha" } },
        { "users notes", "/Users/a/notes/plan.txt",
            std::vector<std::string> { "/Users", "/Users/a/notes" } },
        { "zeta", "/Users/a/projects/alpha/plan.txt", std::nullopt },
        { "plan", "/Users/a/plan.txt", std::nullopt }, // the item's own name is not a folder
        { "*", "/Users/a/plan.txt", std::nullopt }, // the empty word finds nothing
        { "", "/Users/a/plan.txt", std::nullopt },
        // Folders keep their bytes, also where they are not UTF-8 or are decomposed.
        { "dir", "/x/caf\xE9 dir/\xFF/plan.txt", std::vector<std::string> { "/x/caf\xE9 dir" } },
        { "dir", "/x/\xC3\xBC\xE9/\xE9\xE9 dir/plan.txt",
            std::vector<std::string> { "/x/\xC3\xBC\xE9/\xE9\xE9 dir" } },
        { "Café", "/x/\xE9/Cafe\xCC\x81s/plan.txt",
            std::vector<std::string> { "/x/\xE9/Cafe\xCC\x81s" } },
    };
    for (const Expansion& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.path);
        const auto expanded = queryFor(c.text).expandMatchingItemsForSearchResult(result(c.path));
        // Once both sides are known to agree, the expected folders can be read below without
        // another check.
        ASSERT_EQ(expanded.has_value(), c.folders.has_value());
        if (!expanded)
            continue;
        std::vector<std::string> paths;
        for (const SearchResult& folder : *expanded) {
            paths.push_back(folder.path);
            EXPECT_EQ(folder.isDirectory, true);
            EXPECT_TRUE(folder.maybeStale);
        }
        EXPECT_EQ(paths, *c.folders);
    }
}

TEST(Filter, FoldersHoldingSearchWordsAskedOneFolderAtATime)
{
    // Each folder along the path, asked on its own, is named exactly when the whole path's
    // expansion names it.
    const std::string longName(300, 'n');
    struct Case {
        std::string text;
        std::string path; // a folder followed by "/"
        // This counts different folders, not finds.
        size_t named;
    };
    // A word that spans a separator names the folder in which it ends: "a/b" in "/x/a/b/a/b/c/"
    // names "/x/a/b" and "/x/a/b/a/b". A word found several times in one folder, like "rep" in
    // "repreprep", still counts it once.
    const Case cases[] = {
        { "alpha", "/Users/a/projects/alpha/notes/", 1 },
        { "a", "/Users/a/projects/alpha/notes/", 2 },
        { "ALPHA", "/Users/a/projects/Alpha/alphabet/", 2 },
        { "rep", "/data/repreprep/a/rep/", 2 },
        { "a/b", "/x/a/b/a/b/c/", 2 },
        { "/b", "/a/b/c/bb/b/", 3 },
        { "users notes", "/Users/a/notes/", 2 },
        { "n", "/x/" + longName + "/y/", 1 },
        { "nny", "/x/" + longName + "y/z/", 1 },
        { "dir", "/x/caf\xE9 dir/\xFF/", 1 },
        { "Café", "/x/\xE9/Cafe\xCC\x81s/Caf\xC3\xA9/", 2 },
        { "\u00fcber",
            "/data/\u00dcber/ueber/u\xCC\x88"
            "ber/",
            2 },
        { "zeta", "/Users/a/", 0 },
        { "", "/Users/a/", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " | " + c.path);
        const QueryContainer query = queryFor(QString::fromUtf8(c.text));
        const std::vector<std::string> whole = query.foldersHoldingSearchWords(c.path);
        // The whole path's expansion may name a folder more than once, so the set removes repeats
        // before counting.
        const std::set<std::string> named(whole.begin(), whole.end());
        EXPECT_EQ(named.size(), c.named);
        // `before` and `end` are the slashes around one folder, and the search starts at 1 to skip
        // the leading one. For "/Users/a/" the pairs are 0 and 6, then 6 and 8, giving "/Users"
        // and "/Users/a". Without the slash at the end of the path the last folder would not be
        // visited.
        for (size_t before = 0, end = c.path.find('/', 1); end != std::string::npos;
             before = end, end = c.path.find('/', end + 1)) {
            const std::string folder = c.path.substr(0, end);
            EXPECT_EQ(query.foldersHoldingSearchWordsInclude(c.path, before, end),
                named.count(folder) == 1)
                << folder;
        }
    }
}

TEST(Filter, CopiesOfOneQueryFilterOnSeveralThreadsAtOnce)
{
    QueryContainer query = queryFor("report");
    query.commandsFoundInQuery.push_back(std::make_shared<CaseSensitive>());
    // The parsed word is "report"; the case-sensitive test is made to look for "Report" instead,
    // so that names with a small r fail.
    query.searchWordStringsOriginalCase = { "Report" };
    std::vector<SearchResult> results;
    // Every third name, from 0 on, has a small r and every fifth has the ignored extension, so the
    // results mix passes with failures of both kinds.
    for (int i = 0; i < 2000; ++i)
        results.push_back(result("/p/" + std::string(i % 3 ? "Report " : "report ")
            + std::to_string(i) + (i % 5 ? ".txt" : ".log")));
    std::vector<bool> expected;
    // The expected answers are worked out on one thread before the others start. The workers only
    // read them, which a vector<bool> needs, as its neighbouring bits share storage.
    for (const SearchResult& item : results)
        expected.push_back(query.searchResultPassesQueryFiltering(item));

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    // Each thread gets its own copy of the query, but the copies still share the CaseSensitive
    // command through its shared pointer, so that object is used by all four at once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, copy = query] {
            for (size_t i = 0; i < results.size(); ++i)
                if (copy.searchResultPassesQueryFiltering(results[i]) != expected[i]
                    || copy.pathIsInQueryLocation(results[i].path) != true)
                    ++mismatches;
        });
    // The results and the counter are captured by reference, so the threads have to finish before
    // these are read or go out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Of the 2000 numbers 667 are multiples of three, 400 of five and 134 of both, so 667 + 400 -
    // 134 = 933 fail and 1067 pass. The fixed count keeps the comparison from holding trivially,
    // as it would if every answer were the same.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), true), 1067);
}
