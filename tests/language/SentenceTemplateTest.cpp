/*
 * Follows a template line on its way to a command: the line is split into words and a key, the
 * words are compared with the start of the input, the longest complete template wins, and its key
 * picks the creator that receives the collected arguments. The parser and creator tables are built
 * here, and a template word is a variable when the parser table holds it, otherwise a literal.
 * Later tests compare the recogniser with a plain loop over the templates, then check the mode
 * that skips repeats and the word lists a command keeps.
 */
#include "Dragnet/language/SentenceTemplate.h"
#include "Dragnet/language/LangaugeParse.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>

using namespace trawler;

namespace {

std::vector<SentenceComponent> words(const char* text)
{
    return SentenceComponent::parseWords(QString::fromUtf8(text));
}

QStringList texts(const std::vector<SentenceComponent>& parts)
{
    QStringList out;
    for (const auto& p : parts)
        out << p.textOriginalCase;
    return out;
}

// Dereferences without a check, so the text must hold at least a key; fromLine gives nothing for a
// blank line.
SentenceTemplate line(const char* text)
{
    return *SentenceTemplate::fromLine(QString::fromUtf8(text));
}

// A command that only remembers the key it was made for.
class KeyedCommand final : public CommandImplementation {
public:
    explicit KeyedCommand(QString key)
        : key(std::move(key))
    {
    }
    QString key;
    QString commandExample() const override { return {}; }
    bool commandImpApply(const SearchResult&) const override { return true; }
};

// "v" takes one word and gives its text; "z" takes no word and gives nothing; "n" refuses.
VariableParserTable testParsers()
{
    VariableParserTable t;
    // Reads the first word unchecked, which works because a variable is not tried once the input
    // is used up, as the case VariableNotTriedPastInput pins down.
    t.insert("v", [](std::span<const SentenceComponent> w) {
        return std::optional<VariableParserResult>({ w.front().textLowered, 1 });
    });
    t.insert("z", [](std::span<const SentenceComponent>) {
        return std::optional<VariableParserResult>(VariableParserResult {});
    });
    t.insert("n",
        [](std::span<const SentenceComponent>) { return std::optional<VariableParserResult>(); });
    return t;
}

// Keys left out of the list have no creator, which is how a test gets a template that matches but
// makes no command.
CommandCreatorTable testCreators(QStringList keys)
{
    CommandCreatorTable t;
    for (const QString& key : keys) {
        t.insert(key, [](const QString& command, const std::vector<std::any>&) {
            return std::make_shared<KeyedCommand>(command);
        });
    }
    return t;
}

// The cast is unchecked: the command must be non-null and come from a creator that makes a
// KeyedCommand.
QString keyOf(const std::shared_ptr<CommandImplementation>& c)
{
    return static_cast<KeyedCommand&>(*c).key;
}

// The last word is the key and a quoted phrase counts as one word. A lone word is therefore a key
// with no words before it, and empty quotes leave nothing to be a key.
TEST(SentenceTemplate, FromLineSplitsWordsAndKey)
{
    const auto t = SentenceTemplate::fromLine("bigger than \"~file size\" filesBiggerThan");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->words, (QStringList { "bigger", "than", "~file size" }));
    EXPECT_EQ(t->command, "filesBiggerThan");
    EXPECT_FALSE(SentenceTemplate::fromLine("   "));
    EXPECT_FALSE(SentenceTemplate::fromLine("\"\""));
    const auto single = SentenceTemplate::fromLine("K1");
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->words.isEmpty());
}

struct CompareCase {
    const char* name;
    const char* templateLine;
    const char* input;
    bool stopAtVars;
    bool complete;
    // Counts matched template words, not input words, so it can exceed the consumed list: "z a"
    // against "a" gives 2 with one word consumed, because z matches without taking any.
    qsizetype total;
    QStringList consumed;
    QStringList args;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class Compare : public testing::TestWithParam<CompareCase> { };

TEST_P(Compare, MatchesAsTheTableSays)
{
    const CompareCase& c = GetParam();
    const auto input = words(c.input);
    const auto r = line(c.templateLine).compare(input, testParsers(), c.stopAtVars);
    EXPECT_EQ(r.completeMatch, c.complete);
    EXPECT_EQ(r.totalMatches, c.total);
    EXPECT_EQ(texts(r.consumed), c.consumed);
    QStringList args;
    // The cast throws if an argument holds anything but a QString, so the parsers used here must
    // give text.
    for (const auto& a : r.args)
        args << std::any_cast<QString>(a);
    EXPECT_EQ(args, c.args);
}

// The input is lowered before comparing but the template is not, so the literal Mod can't match
// even the input Mod, while mod matches MOD. Words taken before a mismatch are still reported: "a
// b" against "a c" is incomplete with a consumed. Letters are compared by canonical equivalence,
// so an accented letter matches its two-part spelling, and consumed keeps the spelling of the
// input.
INSTANTIATE_TEST_SUITE_P(Cases, Compare,
    testing::Values(CompareCase { "NoInput", "a b K1", "", false, false, 0, {}, {} },
        CompareCase { "NoWordsMatchesAll", "K1", "x y", false, true, 0, {}, {} },
        CompareCase { "PrefixOfInput", "a b K1", "a b c", false, true, 2, { "a", "b" }, {} },
        CompareCase { "VariableNotTriedPastInput", "a z K1", "a", false, false, 1, { "a" }, {} },
        CompareCase { "ZeroWordVariable", "z a K1", "a", false, true, 2, { "a" }, {} },
        CompareCase {
            "VariableValue", "a v K1", "a Foo", false, true, 2, { "a", "Foo" }, { "foo" } },
        CompareCase { "RefusingParserStops", "a n b K1", "a x b", false, false, 1, { "a" }, {} },
        CompareCase { "StopAtVars", "a b v c K1", "a b x c", true, false, 2, { "a", "b" }, {} },
        CompareCase { "StopAtVarsWithoutVars", "a b K1", "a b", true, true, 2, { "a", "b" }, {} },
        CompareCase { "CapitalLiteralNeverMatches", "Mod K1", "Mod", false, false, 0, {}, {} },
        CompareCase { "InputLowered", "mod K1", "MOD", false, true, 1, { "MOD" }, {} },
        CompareCase { "TildeLiteral", "~nokey K1", "~NoKey", false, true, 1, { "~NoKey" }, {} },
        CompareCase { "CanonicalEquivalence", "caf\u00e9 K1", "cafe\u0301", false, true, 1,
            { QString::fromUtf8("cafe\u0301") }, {} },
        CompareCase { "LiteralMismatch", "a b K1", "a c", false, false, 1, { "a" }, {} }),
    [](const testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// A parser's word count is checked against the input left. Here v claims 3 words of 2 and m claims
// -1; either would move the reading position out of the list, so both count as no match and
// consume nothing.
TEST(SentenceTemplate, ParserClaimingTooManyWordsDoesNotMatch)
{
    VariableParserTable parsers;
    parsers.insert("v", [](std::span<const SentenceComponent> w) {
        return std::optional(VariableParserResult { {}, qsizetype(w.size()) + 1 });
    });
    parsers.insert("m", [](std::span<const SentenceComponent>) {
        return std::optional(VariableParserResult { {}, -1 });
    });
    const auto input = words("a b");
    for (const char* l : { "v K1", "m a K1" }) {
        const auto r = line(l).compare(input, parsers, false);
        EXPECT_FALSE(r.completeMatch) << l;
        EXPECT_EQ(r.totalMatches, 0) << l;
        EXPECT_TRUE(r.consumed.empty()) << l;
    }
}

// The length is that of the template, since a match carries no count of input words. K2 and K3
// both have three words, so the earlier K2 wins, and an empty list gives no best at all.
TEST(BestTemplate, MostWordsThenEarliest)
{
    EXPECT_FALSE(bestTemplate({}));
    const std::vector<MatchedSentenceTemplate> m { { line("a b K1"), {} }, { line("a b v K2"), {} },
        { line("x y z K3"), {} } };
    EXPECT_EQ(bestTemplate(m)->sentenceTemplate.command, "K2");
}

struct MatchCase {
    const char* name;
    std::vector<const char*> templates;
    const char* input;
    QStringList commands;
    QStringList recognised;
    // False runs a single pass with doesMatch; true runs allMatches, which goes on until no input
    // is left.
    bool all = false;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class Recogniser : public testing::TestWithParam<MatchCase> { };

TEST_P(Recogniser, FindsCommandsAndRecognisedWords)
{
    const MatchCase& c = GetParam();
    std::vector<SentenceTemplate> templates;
    for (const char* t : c.templates)
        templates.push_back(line(t));
    const LangaugeParse parse(templates, testParsers(), testCreators({ "K1", "K2" }));
    const auto input = words(c.input);
    const CommandRecogniserResult r = c.all ? *parse.allMatches(input) : parse.doesMatch(input);
    QStringList keys;
    for (const auto& command : r.commands)
        keys << keyOf(command);
    EXPECT_EQ(keys, c.commands);
    EXPECT_EQ(texts(r.recoginsedParts), c.recognised);
    // Checked for a single pass only, where the whole recognised list belongs to the one command
    // made.
    if (!c.all && !r.commands.empty()) {
        EXPECT_EQ(texts(r.commands[0]->commandConsumedParts()), c.recognised);
    }
}

// Recognised words include those of losing and partial templates, in template order: for "a d" the
// template "a b" adds a, then "a d" adds a and d. In the last case the first pass takes a and b
// for K2; the second has only x left, where the template without words still matches and makes K1.
// A first word that nothing takes is dropped, so the passes come to an end.
INSTANTIATE_TEST_SUITE_P(Cases, Recogniser,
    testing::Values(MatchCase { "MoreWordsWins", { "a b K1", "a b v K2" }, "a b x", { "K2" },
                        { "a", "b", "a", "b", "x" } },
        MatchCase {
            "EarlierWinsATie", { "a b K2", "a b K1" }, "a b", { "K2" }, { "a", "b", "a", "b" } },
        MatchCase { "PartialOnly", { "a b c K1", "a d K2" }, "a b", {}, { "a", "b", "a" } },
        MatchCase { "LoserWordsCount", { "a b K1", "a d K2" }, "a d", { "K2" }, { "a", "a", "d" } },
        MatchCase { "UnknownKeyMakesNothing", { "a K9" }, "a", {}, { "a" } },
        MatchCase { "AllDropsUnrecognisedFirst", { "a b K1", "a d K2" }, "x a d", { "K2" },
            { "a", "a", "d" }, true },
        MatchCase { "AllNothingTaken", { "a b K1" }, "x y", {}, {}, true },
        MatchCase { "AllNoWords", { "a b K1" }, "", {}, {}, true },
        MatchCase { "AllTwoCommands", { "a K1", "b v K2" }, "a b q", { "K1", "K2" },
            { "a", "b", "q" }, true },
        MatchCase { "AllWordlessTemplateEveryPass", { "K1", "a b K2" }, "a b x", { "K2", "K1" },
            { "a", "b" }, true }),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// A null command is left out of the list, yet a and b stay recognised, since that follows from the
// comparison and not from what the creator returns.
TEST(Recogniser, CreatorGivingNothingLeavesRecognisedWords)
{
    CommandCreatorTable creators;
    creators.insert("K1", [](const QString&, const std::vector<std::any>&) {
        return std::shared_ptr<CommandImplementation>();
    });
    const LangaugeParse parse({ line("a v K1") }, testParsers(), creators);
    const auto r = parse.allMatches(words("a b c"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->commands.empty());
    EXPECT_EQ(texts(r->recoginsedParts), (QStringList { "a", "b" }));
}

// Here z matches between the two values without giving one, so the creator gets two arguments, not
// three, and their order is that of the variables in the template.
TEST(Recogniser, ArgumentsReachTheCreatorInTemplateOrder)
{
    std::vector<std::any> seen;
    CommandCreatorTable creators;
    creators.insert("K1", [&](const QString&, const std::vector<std::any>& args) {
        seen = args;
        return std::make_shared<KeyedCommand>("K1");
    });
    const LangaugeParse parse({ line("from v z to v K1") }, testParsers(), creators);
    parse.doesMatch(words("from March to May"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::any_cast<QString>(seen[0]), "march");
    EXPECT_EQ(std::any_cast<QString>(seen[1]), "may");
}

} // namespace

namespace {

// The recogniser as first written: every template compared at every pass, and what is left
// rebuilt each time. The indexed recogniser must give the same commands and the same recognised
// words, duplicates and order included.
CommandRecogniserResult recogniseByComparingEveryTemplate(const LangaugeParse& parse,
    const std::vector<SentenceComponent>& input, const CommandCreatorTable& creators)
{
    const auto contains
        = [](const std::vector<SentenceComponent>& list, const SentenceComponent& word) {
              return std::find(list.begin(), list.end(), word) != list.end();
          };
    CommandRecogniserResult all;
    std::vector<SentenceComponent> remaining = input;
    // Each pass shortens the list by at least its first word, taken or not, which is what ends the
    // loop.
    while (!remaining.empty()) {
        // A copy, because the list it comes from is changed before the word is looked up again.
        const SentenceComponent first = remaining.front();
        std::vector<MatchedSentenceTemplate> complete;
        std::vector<SentenceComponent> passWords;
        for (const SentenceTemplate& sentence : parse.sentencesWeCanMatchAgainst) {
            auto compared = sentence.compare(remaining, parse.variableParsers, false);
            // Added before the check for a complete match, so words of partial matches count as
            // recognised too.
            passWords.insert(passWords.end(), compared.consumed.begin(), compared.consumed.end());
            // A template whose key has no creator doesn't compete, so it can't hide a shorter one
            // that could make a command.
            if (compared.completeMatch && creators.contains(sentence.command))
                complete.push_back({ sentence, compared.args });
        }
        if (const auto best = bestTemplate(complete))
            all.commands.push_back(creators[best->sentenceTemplate.command](
                best->sentenceTemplate.command, best->args));
        all.recoginsedParts.insert(all.recoginsedParts.end(), passWords.begin(), passWords.end());
        // Equality covers text and position, so this removes the words taken and leaves the same
        // text elsewhere in the input alone.
        std::erase_if(
            remaining, [&](const auto& word) { return contains(all.recoginsedParts, word); });
        if (!contains(all.recoginsedParts, first))
            std::erase(remaining, first);
    }
    return all;
}

} // namespace

TEST(Recogniser, TheIndexedRecogniserAgreesWithComparingEveryTemplate)
{
    // "d" takes "modified" as one word and takes no word before anything else: a leading
    // variable that may take nothing, so the templates it leads can start at any word.
    VariableParserTable parsers = testParsers();
    parsers.insert("d", [](std::span<const SentenceComponent> w) {
        return std::optional<VariableParserResult>(
            { QString(), w.front().textLowered == QLatin1String("modified") ? 1 : 0 });
    });
    // Chosen to strain a lookup by first word: leading variables that may take nothing, two
    // templates that share larger, a capital literal that can't match, a variable that refuses
    // after d has taken its word, and an accented literal that must match both spellings in the
    // vocabulary.
    const std::vector<SentenceTemplate> templates { line("d last v K1"), line("d this v K1"),
        line("d n K2"), line("d d K2"), line("larger than v K2"), line("larger v K1"),
        line("café K3"), line("in the last v K1"), line("Modified K2"), line("z b K1") };
    const CommandCreatorTable creators = testCreators({ "K1", "K2", "K3" });
    const LangaugeParse parse(templates, parsers, creators);

    const char* const vocabulary[] = { "modified", "last", "this", "week", "larger", "than", "in",
        "the", "b", "x", "y", "café", "cafe\u0301" };
    // A fixed seed gives the same 20 texts on every run, so a failing round number can be
    // repeated. The seed carries on between rounds, which keeps the texts different.
    uint32_t seed = 7;
    for (int round = 0; round < 20; ++round) {
        QString text;
        for (int word = 0; word < 200; ++word) {
            // The product wraps at 32 bits by design. The index is taken from the upper half
            // because the low bits of such a generator repeat after a few steps.
            seed = seed * 1103515245u + 12345u;
            text += QString::fromUtf8(vocabulary[(seed >> 16) % std::size(vocabulary)]) + u' ';
        }
        const auto input = SentenceComponent::parseWords(text);
        const auto expected = recogniseByComparingEveryTemplate(parse, input, creators);
        const auto actual = parse.allMatches(input);
        ASSERT_TRUE(actual);
        QStringList expectedKeys, actualKeys;
        for (const auto& command : expected.commands)
            expectedKeys << keyOf(command);
        for (const auto& command : actual->commands)
            actualKeys << keyOf(command);
        EXPECT_EQ(actualKeys, expectedKeys) << round;
        EXPECT_EQ(actual->recoginsedParts, expected.recoginsedParts) << round;
    }
}

// Skipping repeats may change only the list of words: it must equal the full list with later
// duplicates removed, while the commands stay the same in number and order.
TEST(Recogniser, SkippingRepeatsListsEachWordOnceInTheOrderFirstTaken)
{
    const std::vector<SentenceTemplate> templates { line("a b K1"), line("a v K2"), line("a K1"),
        line("z b v K2"), line("c K1") };
    const CommandCreatorTable creators = testCreators({ "K1", "K2" });
    const LangaugeParse parse(templates, testParsers(), creators);
    // Keeps the first of equal words by a plain search, so the expected order is that of first
    // taking.
    const auto firstTimesOnly = [](const std::vector<SentenceComponent>& listed) {
        std::vector<SentenceComponent> once;
        for (const SentenceComponent& word : listed) {
            if (std::find(once.begin(), once.end(), word) == once.end())
                once.push_back(word);
        }
        return once;
    };
    // A list made by hand may hold the same word twice (same text, same place): taken once, it
    // is gone wherever it stands.
    std::vector<SentenceComponent> repeated = words("x a b c");
    repeated.push_back(repeated[1]);
    repeated.push_back(repeated[2]);
    const std::vector<std::vector<SentenceComponent>> inputs { words("a b a x b a c b b"),
        words("x b a a v c"), repeated };
    for (const auto& input : inputs) {
        const auto kept = parse.allMatches(input, RepeatedWords::Keep);
        const auto once = parse.allMatches(input, RepeatedWords::SkipRepeats);
        ASSERT_TRUE(kept && once);
        EXPECT_EQ(once->recoginsedParts, firstTimesOnly(kept->recoginsedParts));
        ASSERT_EQ(once->commands.size(), kept->commands.size());
        for (size_t index = 0; index < kept->commands.size(); ++index)
            EXPECT_EQ(keyOf(once->commands[index]), keyOf(kept->commands[index]));
    }
    // "x a b c a b": "a b" is taken at 1, so the second "a b" is no new pass.
    const auto fromRepeated = parse.allMatches(repeated, RepeatedWords::SkipRepeats);
    // The pass at x takes nothing, the pass at a takes a and b together with their copies, and the
    // pass at c makes the second command.
    EXPECT_EQ(texts(fromRepeated->recoginsedParts), (QStringList { "a", "b", "c" }));
    EXPECT_EQ(fromRepeated->commands.size(), 2u);
}

// K2 wins the first pass with three words. Its full list joins what the three templates took, a b,
// then a b x, then a, even though the parse itself skipped repeats; the short list names each word
// once. The pass at y makes nothing, so there is one command.
TEST(Recogniser, ACommandListsItsWordsInFullOnDemandAndEachOnceAtOnce)
{
    const LangaugeParse parse({ line("a b K1"), line("a b v K2"), line("a K1") }, testParsers(),
        testCreators({ "K1", "K2" }));
    const auto made = parse.allMatches(words("a b x y"), RepeatedWords::SkipRepeats);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->commands.size(), 1u);
    const std::shared_ptr<CommandImplementation> command = made->commands.front();
    EXPECT_EQ(texts(command->commandConsumedWords()), (QStringList { "a", "b", "x" }));
    // The full list is made by whichever reader comes first; all of them see the same one.
    const QStringList full { "a", "b", "a", "b", "x", "a" };
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes its own element without a lock.
    std::vector<QStringList> seen(4);
    std::vector<std::thread> readers;
    for (QStringList& list : seen)
        readers.emplace_back([&] { list = texts(command->commandConsumedParts()); });
    // Joining comes before the comparison, since the lists may still be written until then.
    for (std::thread& reader : readers)
        reader.join();
    for (const QStringList& list : seen)
        EXPECT_EQ(list, full);
    // A copy must carry both lists, although the full one is made on demand and not when the
    // command is created.
    const KeyedCommand copy = static_cast<const KeyedCommand&>(*command);
    EXPECT_EQ(texts(copy.commandConsumedParts()), full);
    EXPECT_EQ(texts(copy.commandConsumedWords()), (QStringList { "a", "b", "x" }));
}
