/*
 * Builds QueryContainer objects from typed text and checks how the words are sorted into commands,
 * recognised and unused words, and search strings, then what follows from that: search hints,
 * whether there is anything to do, equality and descriptions. Tests that depend on templates first
 * install a small language from testLanguage, because the text is parsed while the query is
 * constructed. The last tests cover a stored setting and the shared recogniser.
 */
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/NotIncludingWords.h"
#include "Dragnet/language/ShowAllFiles.h"
#include "Dragnet/language/WildcardWords.h"
#include "FakeCommand.h"
#include "Platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>

using namespace trawler;
using testsupport::FakeCommand;

namespace {

const char* const templateText = "inside ~string inside\n"
                                 "inside of ~string inside\n"
                                 "content ~string spotlightContent\n"
                                 "bigger than ~string filesBiggerThan\n"
                                 "ext ~string extension\n"
                                 "case sensitive caseSensitive\n"
                                 "show all files showAllFiles\n"
                                 "x y K\n";

QString textOf(const std::any& value)
{
    return std::any_cast<SentenceComponent>(value).textLowered;
}

testsupport::ScopedLanguage testLanguage()
{
    VariableParserTable parsers;
    parsers.insert("~string", &stringVariable);
    CommandCreatorTable creators;
    creators.insert("inside", testsupport::fakeCreator());
    // The flag on this fake is what makes "abc: content hello" report nothing to do.
    creators.insert("spotlightContent",
        testsupport::fakeCreator([](FakeCommand& c) { c.stopsWordBasedSearches = true; }));
    // Ignores its argument and sets a fixed range, so that a hint can be checked without parsing a
    // size.
    creators.insert("filesBiggerThan", testsupport::fakeCreator([](FakeCommand& c) {
        c.hints = [](QuerySearchArguments& a) { a.fileSize = ByteCountRange { 10, 20 }; };
    }));
    // Passes its argument on as a further search string, lower-cased: "ext PDF" adds "pdf".
    creators.insert("extension", testsupport::fakeCreator([](FakeCommand& c) {
        c.extraSearchStrings = { textOf(c.args.at(0)) };
    }));
    creators.insert("caseSensitive", &CaseSensitiveCreator::create);
    creators.insert("showAllFiles", &ShowAllFilesCreator::create);
    creators.insert("K", testsupport::fakeCreator([](FakeCommand& c) { c.description = "<K>"; }));
    return testsupport::ScopedLanguage(templateText, parsers, creators);
}

QStringList texts(const std::vector<SentenceComponent>& words)
{
    QStringList out;
    for (const auto& w : words)
        out << w.textOriginalCase;
    return out;
}

// Turns the commands into short labels, in order, such as "not(old)" for "-old". A command of a
// class not tested for here adds no label, so a new class needs its own branch or it goes
// unnoticed.
QStringList describe(const std::vector<std::shared_ptr<CommandImplementation>>& commands)
{
    QStringList out;
    for (const auto& c : commands) {
        if (auto n = std::dynamic_pointer_cast<NotIncludingWords>(c))
            out << "not(" + n->words.join(',') + ")";
        else if (auto w = std::dynamic_pointer_cast<WildcardWords>(c))
            out << "wild(" + w->words.join(',') + ")";
        else if (auto f = std::dynamic_pointer_cast<FakeCommand>(c))
            out << f->key;
        else if (std::dynamic_pointer_cast<CaseSensitive>(c))
            out << "caseSensitive";
        else if (std::dynamic_pointer_cast<ShowAllFiles>(c))
            out << "showAllFiles";
    }
    return out;
}

struct ParseCase {
    // Becomes part of the test's name through the generator passed to the suite, so it must be
    // unique in its table and hold only letters, digits or underscores.
    const char* name;
    QString text;
    QStringList commands;
    QStringList recognised;
    QStringList unused;
    QStringList invalid;
    // Typed words with their minus or asterisk, plus command words no template took: "name: qqq"
    // gives both, "name: inside docs" just "name".
    QStringList wordParts;
    // Lower-cased, without minus words, and with the extra strings of commands added; originalCase
    // leaves those extras out.
    QStringList strings;
    QStringList originalCase;
    QStringList inQuotes;
    // The first entry of strings, or nullopt if there is none; a lone asterisk gives an empty
    // string, which is still a value.
    std::optional<QString> word;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public testing::TestWithParam<ParseCase> { };

TEST_P(Parse, SortsEveryWord)
{
    // Has to come before the query, whose constructor does the parsing.
    const auto scoped = testLanguage();
    const ParseCase& c = GetParam();
    const QueryContainer q(c.text, std::nullopt);
    EXPECT_EQ(describe(q.commandsFoundInQuery), c.commands);
    EXPECT_EQ(texts(q.allRecoginsedParts), c.recognised);
    EXPECT_EQ(texts(q.unusedCommandAreaWords), c.unused);
    EXPECT_EQ(texts(q.invalidCommandAreaWords), c.invalid);
    EXPECT_EQ(texts(q.searchWordParts), c.wordParts);
    EXPECT_EQ(q.searchWordStrings, c.strings);
    EXPECT_EQ(q.searchWordStringsOriginalCase, c.originalCase);
    EXPECT_EQ(texts(q.searchWordPartsInQuotesBeforeCommands), c.inQuotes);
    EXPECT_EQ(q.querySearchArguments.word, c.word);
    EXPECT_TRUE(q.querySearchArguments.checkPathForResults);
    // Every unused command-area word is also invalid.
    for (const auto& w : q.unusedCommandAreaWords)
        EXPECT_NE(std::find(q.invalidCommandAreaWords.begin(), q.invalidCommandAreaWords.end(), w),
            q.invalidCommandAreaWords.end());
}

const QString dq = "\"";

// The colon splits name words from command words. In the first row "-old" becomes an exclusion,
// "*.pdf" a wildcard that searches for ".pdf", and "qqq" is left unused. One asterisk is dropped
// from each end, so "**X**" leaves "*X*" and "a*b" stays whole. The minus takes precedence: "-a*"
// is an exclusion and gives no search string. A colon within a word vanishes and the word stays on
// the name side: "b:c" becomes "bc", and only "d" is a command word.
INSTANTIATE_TEST_SUITE_P(Cases, Parse,
    testing::Values(
        ParseCase { "WorkedExample", "Report -old *.pdf " + dq + "my file" + dq + ": qqq",
            { "not(old)", "wild(*.pdf)" }, {}, { "qqq" }, { "qqq" },
            { "Report", "-old", "*.pdf", "my file", "qqq" }, { "report", ".pdf", "my file" },
            { "Report", ".pdf", "my file" }, { "my file" }, "report" },
        ParseCase { "Empty", "", {}, {}, {}, {}, {}, {}, {}, {}, std::nullopt },
        ParseCase { "NameWords", "Report Final", {}, {}, {}, {}, { "Report", "Final" },
            { "report", "final" }, { "Report", "Final" }, {}, "report" },
        ParseCase { "LineFeedIsBlank", "a\nb", {}, {}, {}, {}, { "a", "b" }, { "a", "b" },
            { "a", "b" }, {}, "a" },
        ParseCase { "MinusWord", "-old report", { "not(old)" }, {}, {}, {}, { "-old", "report" },
            { "report" }, { "report" }, {}, "report" },
        ParseCase { "Wildcard", "*.pdf", { "wild(*.pdf)" }, {}, {}, {}, { "*.pdf" }, { ".pdf" },
            { ".pdf" }, {}, ".pdf" },
        ParseCase {
            "LoneAsterisk", "*", { "wild(*)" }, {}, {}, {}, { "*" }, { "" }, { "" }, {}, "" },
        ParseCase { "InnerAndDoubleAsterisks", "a*b **X**", { "wild(a*b,**x**)" }, {}, {}, {},
            { "a*b", "**X**" }, { "a*b", "*x*" }, { "a*b", "*X*" }, {}, "a*b" },
        ParseCase { "MinusWithAsterisk", "-a*", { "not(a*)" }, {}, {}, {}, { "-a*" }, {}, {}, {},
            std::nullopt },
        ParseCase { "MinusThenWildcard", "-x *y", { "not(x)", "wild(*y)" }, {}, {}, {},
            { "-x", "*y" }, { "y" }, { "y" }, {}, "y" },
        ParseCase { "QuotedNameWord", dq + "My File" + dq, {}, {}, {}, {}, { "My File" },
            { "my file" }, { "My File" }, { "My File" }, "my file" },
        ParseCase { "UnknownCommandWord", "name: qqq", {}, {}, { "qqq" }, { "qqq" },
            { "name", "qqq" }, { "name" }, { "name" }, {}, "name" },
        ParseCase { "RecognisedCommand", "name: inside docs", { "inside" }, { "inside", "docs" },
            {}, {}, { "name" }, { "name" }, { "name" }, {}, "name" },
        // Words that make no command are unused, also when a template began to take them.
        ParseCase { "PartialMatchIsUnused", "name: bigger than", {}, { "bigger", "than" },
            { "bigger", "than" }, { "bigger", "than" }, { "name" }, { "name" }, { "name" }, {},
            "name" },
        ParseCase { "LoneColon", " : ", {}, {}, {}, {}, {}, {}, {}, {}, std::nullopt },
        ParseCase { "ColonInsideWord", "a b:c d", {}, {}, { "d" }, { "d" }, { "a", "bc", "d" },
            { "a", "bc" }, { "a", "bc" }, {}, "a" },
        ParseCase { "OnlyExtraSearchString", ": ext PDF", { "extension" }, { "ext", "PDF" }, {}, {},
            {}, { "pdf" }, {}, {}, "pdf" },
        ParseCase { "ColonWordOfferedToTemplates", "inside: docs", { "inside" },
            { "inside", "docs" }, {}, {}, {}, {}, {}, {}, std::nullopt }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(QueryContainer, EmptyQuery)
{
    const QueryContainer q;
    EXPECT_FALSE(q.whereLocation);
    EXPECT_TRUE(q.baseString.isEmpty());
    EXPECT_TRUE(q.commandsFoundInQuery.empty());
    EXPECT_EQ(q.querySearchArguments, QuerySearchArguments {});
    EXPECT_FALSE(q.isSomethingToDo());
    EXPECT_EQ(q.debugDescription(), ": ");
}

TEST(QueryContainer, HintsFromCommandsThenFirstWord)
{
    const auto scoped = testLanguage();
    // "bigger than" takes "big" as its ~string; the size hint comes from the command, the word
    // from the part before the colon.
    const QueryContainer q("n: bigger than big", std::nullopt);
    ASSERT_TRUE(q.querySearchArguments.fileSize);
    EXPECT_EQ(*q.querySearchArguments.fileSize, (ByteCountRange { 10, 20 }));
    EXPECT_EQ(q.querySearchArguments.word, "n");
}

struct TodoCase {
    const char* name;
    const char* text;
    bool expected;
};

void PrintTo(const TodoCase& c, std::ostream* os) { *os << c.name; }

class SomethingToDo : public testing::TestWithParam<TodoCase> { };

TEST_P(SomethingToDo, FollowsTheCommands)
{
    const auto scoped = testLanguage();
    EXPECT_EQ(QueryContainer(GetParam().text, std::nullopt).isSomethingToDo(), GetParam().expected);
}

// A stopping command beats the name word. Case sensitive is not enough alone but does no harm next
// to a word, and minus words by themselves only exclude. The lone asterisk counts although its
// search string is empty.
INSTANTIATE_TEST_SUITE_P(Cases, SomethingToDo,
    testing::Values(TodoCase { "Empty", "", false },
        TodoCase { "StopperWinsOverWords", "abc: content hello", false },
        TodoCase { "ShowAllFilesAlone", ": show all files", true },
        TodoCase { "CaseSensitiveAlone", ": case sensitive", false },
        TodoCase { "WordWithCaseSensitive", "abc: case sensitive", true },
        TodoCase { "OnlyMinusWords", "-abc -def", false }, TodoCase { "LoneAsterisk", "*", true },
        TodoCase { "NameWord", "abc", true },
        TodoCase { "CommandMoreThanAFilter", ": inside docs", true }),
    [](const testing::TestParamInfo<TodoCase>& info) { return std::string(info.param.name); });

TEST(QueryContainer, FindCommandTakesTheFirstOfExactlyThatClass)
{
    const auto scoped = testLanguage();
    // Yields two FakeCommands, with the arguments "one" and "two"; the lookup has to return the
    // earlier.
    const QueryContainer q("a: inside one inside two", std::nullopt);
    const auto found = q.findCommand<FakeCommand>();
    ASSERT_TRUE(found);
    EXPECT_EQ(textOf(found->args.at(0)), "one");
    EXPECT_FALSE(q.findCommand<CaseSensitive>());
}

TEST(QueryContainer, EqualityIsTheTypedText)
{
    // Same text but different folders: the location takes no part in equality, while letter case
    // does, as the check on "Report" shows.
    const QueryContainer a("report", SearchLocation(SearchLocationType::home(), { "/a" }));
    const QueryContainer b("report", SearchLocation(SearchLocationType::home(), { "/b" }));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(QueryContainer("Report", std::nullopt) == a);
    // One side holds the accented letter as a single code point, the other as e plus a combining
    // accent. QString's own == compares code units and would tell them apart, so equality has to
    // treat canonically equivalent texts as the same.
    EXPECT_TRUE(QueryContainer(QString::fromUtf8("caf\u00e9"), std::nullopt)
        == QueryContainer(QString::fromUtf8("cafe\u0301"), std::nullopt));
}

TEST(QueryContainer, DebugDescription)
{
    const auto scoped = testLanguage();
    // The typed text, a separator, then the description of the K command, which "x y" triggers.
    EXPECT_EQ(QueryContainer("report: x y", std::nullopt).debugDescription(), "report: x y: <K>");
    EXPECT_EQ(QueryContainer("report", std::nullopt).debugDescription(), "report: ");
}

TEST(QueryContainer, ReadsShowAppsSetting)
{
    const auto defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(defaults);
    // The setting is read on construction, so each change is followed by a new query.
    defaults->setBool(true, "showAppsFoundAnywhere");
    EXPECT_TRUE(QueryContainer("a", std::nullopt).showAppsFromAnywhere);
    defaults->setBool(false, "showAppsFoundAnywhere");
    EXPECT_FALSE(QueryContainer("a", std::nullopt).showAppsFromAnywhere);
    // The defaults are shared, so the key is removed to keep its value from reaching later tests.
    defaults->removeObjectForKey("showAppsFoundAnywhere");
}

TEST(QueryContainer, SharedRecogniserIsMadeOnceAndFollowsPlugIns)
{
    // Sized up front so that each thread writes its own element without a lock and nothing is
    // reallocated meanwhile.
    std::vector<std::shared_ptr<const LangaugeParse>> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = QueryContainer::langauge(); });
    // Joining orders the writes before the reads below; destroying a thread that is still joinable
    // would end the program.
    for (auto& t : threads)
        t.join();
    for (const auto& s : seen)
        EXPECT_EQ(s, seen[0]);
    ASSERT_TRUE(CommandRegistry::provideCommandCreator("inside", testsupport::fakeCreator()));
    // seen still owns the old recogniser, so a new one cannot reuse its address and the pointer
    // comparison is reliable.
    EXPECT_NE(QueryContainer::langauge(), seen[0]);
    // Takes the added creator out again, as the registry is shared with the other tests.
    CommandRegistry::resetForTesting();
}

} // namespace
