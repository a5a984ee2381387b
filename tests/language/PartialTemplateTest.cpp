/*
 * Runs a table of inputs through lastLongestMatchingPartialTemplate, which finds the template that
 * the unfinished end of the input begins. Each case builds its own parser from template lines and
 * the stub variable parsers, splits the input into words, and compares the found command, the
 * match count and the consumed words.
 */
#include "Dragnet/language/LangaugeParse.h"

#include <gtest/gtest.h>

using namespace trawler;

namespace {

// "~num" takes one word made of digits; "~pair" takes two words; "~zero" takes none.
VariableParserTable testParsers()
{
    VariableParserTable parsers;
    parsers.insert(QStringLiteral("~num"),
        [](std::span<const SentenceComponent> words) -> std::optional<VariableParserResult> {
            bool isNumber = false;
            // toInt accepts a sign too, and clears the flag for a number beyond the range of int,
            // so such a word is refused.
            words.front().textLowered.toInt(&isNumber);
            if (!isNumber)
                return std::nullopt;
            return VariableParserResult { words.front().textLowered, 1 };
        });
    parsers.insert(QStringLiteral("~pair"),
        [](std::span<const SentenceComponent> words) -> std::optional<VariableParserResult> {
            // Keeps the parser from claiming a second word when just one is left.
            if (words.size() < 2)
                return std::nullopt;
            return VariableParserResult { {}, 2 };
        });
    parsers.insert(QStringLiteral("~zero"),
        [](std::span<const SentenceComponent>) -> std::optional<VariableParserResult> {
            // Succeeds without taking a word, which lets the cases check that such a match cannot
            // keep the stripping of finished phrases going forever.
            return VariableParserResult { {}, 0 };
        });
    parsers.insert(QStringLiteral("~month"),
        [](std::span<const SentenceComponent> words) -> std::optional<VariableParserResult> {
            if (words.front().textLowered != "june")
                return std::nullopt;
            return VariableParserResult { 6, 1 };
        });
    return parsers;
}

LangaugeParse parserWith(const QStringList& lines)
{
    std::vector<SentenceTemplate> templates;
    // The last word of a line is its command, as K1 in "last week K1". The result is dereferenced
    // unchecked, so each line in the table must be one that fromLine accepts.
    for (const QString& line : lines)
        templates.push_back(*SentenceTemplate::fromLine(line));
    return LangaugeParse(std::move(templates), testParsers(), {});
}

struct Expected {
    QString command;
    // Counts matches of the partial template alone, while allConsumed also holds the words of
    // stripped phrases: "a b x wo" gives 1 for "x", but consumes a, b and x.
    qsizetype totalMatches;
    QStringList allConsumed;
};

struct Case {
    const char* name;
    QStringList templates;
    QString input;
    std::optional<Expected> expected;
};

QStringList texts(const std::vector<SentenceComponent>& words)
{
    QStringList out;
    for (const SentenceComponent& word : words)
        out.append(word.textOriginalCase);
    return out;
}

} // namespace

TEST(PartialTemplate, FindsTheTemplateThatTheLastPhraseBegins)
{
    // "last we" matches "last" in both templates, but "we" begins only "week", so K1 wins. "in"
    // yields nothing: K1 has matched one word and no typed word is left to continue it, while
    // "inside" has no match and is not the longest. In "p q r wo" the phrase with ~pair takes
    // three words against two, leaving "wo" for K3.
    const Case cases[] = {
        { "no input", { "last week K1" }, "", std::nullopt },
        { "longest partial whose next word continues", { "last week K1", "last ~num K2" },
            "last we", Expected { "K1", 1, { "last" } } },
        { "nothing matched yet", { "last week K1", "inside ~num K2" }, "la",
            Expected { "K1", 0, {} } },
        { "only the longest partial is a candidate", { "in ~num K1", "inside ~num K2" }, "in",
            std::nullopt },
        { "a finished phrase leaves nothing to complete", { "week K1" }, "week", std::nullopt },
        { "finished phrases are stripped first", { "a b K1", "x wow K2" }, "a b x wo",
            Expected { "K2", 1, { "a", "b", "x" } } },
        { "no word left to continue", { "a b K1", "x wow K2" }, "a b x", std::nullopt },
        { "the match taking most words is stripped", { "p q K1", "p ~pair K2", "wow K3" },
            "p q r wo", Expected { "K3", 0, { "p", "q", "r" } } },
        { "earliest passing candidate wins", { "last weekend K1", "last week K2" }, "last we",
            Expected { "K1", 1, { "last" } } },
        { "typed word is the first after the match", { "last week K1" }, "last we foo",
            Expected { "K1", 1, { "last" } } },
        { "typed word compared lower-cased", { "last week K1" }, "LA", Expected { "K1", 0, {} } },
        { "variable word typed out in full", { "in ~month K1" }, "in ~month", std::nullopt },
        { "variable word offered for a tilde", { "in ~month K1" }, "in ~mo",
            Expected { "K1", 1, { "in" } } },
        { "no templates", {}, "la", std::nullopt },
        { "complete match taking no word ends", { "~zero K0", "last week K1" }, "la",
            Expected { "K1", 0, {} } },
        { "complete match taking no word after a stripped phrase",
            { "~zero K0", "a b K1", "x wow K2" }, "a b x wo",
            Expected { "K2", 1, { "a", "b", "x" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LangaugeParse parser = parserWith(c.templates);
        const std::vector<SentenceComponent> words = SentenceComponent::parseWords(c.input);
        const std::optional<PartialTemplateMatch> found
            = parser.lastLongestMatchingPartialTemplate(words);
        // Stops the whole test on a mismatch, since c.expected is dereferenced below.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->result.sentenceTemplate.command, c.expected->command);
        EXPECT_EQ(found->result.totalMatches, c.expected->totalMatches);
        EXPECT_FALSE(found->result.completeMatch);
        EXPECT_TRUE(found->result.args.empty());
        // The matched parts in these cases are plain words, so each match consumes exactly one
        // word.
        EXPECT_EQ(qsizetype(found->result.consumed.size()), found->result.totalMatches);
        EXPECT_EQ(texts(found->allConsumed), c.expected->allConsumed);
    }
}
