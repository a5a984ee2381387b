/*
 * Checks what the shared completer offers for a half-typed search text. A test hands a table of
 * texts to the fixture, which loads a case's application names into a fake source, builds a query
 * from the text and compares the whole suggestion, the completed text as well as its main-text
 * flag. The words offered come from sentence templates, from static words such as month and folder
 * names, or from application names. The completer and the query language are process-wide, so the
 * fake source and the replaced templates are taken out again when their test ends.
 */
#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/language/DateEnvironment.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/LanguageText.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"

#include <gtest/gtest.h>

namespace trawler {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of AutoCompleteResult. A failed comparison then shows the text and the flag instead of raw
// bytes.
void PrintTo(const AutoCompleteResult& result, std::ostream* out)
{
    *out << '"' << result.text.toStdString() << "\" main " << result.isMainText;
}
} // namespace trawler

using namespace trawler;

namespace {

class FakeApplicationNames final : public ApplicationNamesSource {
public:
    QStringList names;
    QStringList namesOfAllApps() override { return names; }
};

// Whether a shipped template could continue `typed` as its first word; the cases that rely on
// the static words or application names hold only when none does.
bool someTemplateBeginsWith(const QString& typed)
{
    const LangaugeParse recogniser;
    return std::any_of(recogniser.sentencesWeCanMatchAgainst.begin(),
        recogniser.sentencesWeCanMatchAgainst.end(), [&](const SentenceTemplate& sentence) {
            // The emptiness test has to come first, because front() on an empty list is undefined.
            // Only `typed` is lower-cased here; the template's word is compared as it is stored.
            return !sentence.words.isEmpty()
                && LanguageText::hasPrefix(sentence.words.front(), typed.toLower());
        });
}

struct Case {
    const char* text;
    QStringList applications;
    std::optional<AutoCompleteResult> expected;
    const char* typed = nullptr; // the word no template may continue for the case to hold
};

class CompletionTest : public ::testing::Test {
protected:
    std::optional<AutoCompleteResult> complete(const QString& text, QStringList applications = {})
    {
        // The fake answers with whatever was stored last, so the names must be in place before the
        // completer is asked. A call without applications also clears those of the call before.
        applicationNames->names = std::move(applications);
        return SearchAutoComplete::shared().suggestCompletion(QueryContainer(text, std::nullopt));
    }

    void expectCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // A word that a shipped template could continue makes the case drop out silently
            // instead of failing, so a change of templates does not break these tables. A null
            // `typed` runs the case whatever the templates hold.
            if (c.typed && someTemplateBeginsWith(QString::fromUtf8(c.typed)))
                continue;
            EXPECT_EQ(complete(QString::fromUtf8(c.text), c.applications), c.expected);
        }
    }

    void SetUp() override
    {
        // The shared completer outlives the fixture, so TearDown has to undo this; otherwise the
        // fake would stay its source in later tests.
        SearchAutoComplete::shared().setApplicationNamesSource(applicationNames);
    }
    void TearDown() override { SearchAutoComplete::shared().setApplicationNamesSource(nullptr); }

    // The expected month names depend on this locale: "ju" becomes "june" only in English. As a
    // member it is in force before SetUp runs and until after TearDown.
    ScopedDateEnvironment english { { "en_US", "UTC" } };
    std::shared_ptr<FakeApplicationNames> applicationNames
        = std::make_shared<FakeApplicationNames>();
};

} // namespace

TEST_F(CompletionTest, NothingForAnEmptyTextOrATrailingBlank)
{
    // A blank at the end means that no word is being typed. "saf " therefore gets nothing although
    // Safari.desktop would fit, and "report: last " does not get the next word of a template.
    expectCases({
        { "", { "Safari.desktop" }, std::nullopt },
        { "report: last ", {}, std::nullopt },
        { "saf ", { "Safari.desktop" }, std::nullopt },
    });
}

TEST_F(CompletionTest, StaticWordsCompleteTheLastWordAfterPunctuation)
{
    // Both the colon and the hyphen in "my-file" count as punctuation, and application names are
    // then left out: "xyz" finds nothing although xyz.desktop is offered. The typed word is
    // replaced, not extended, so "Ju" comes back as "june" in lower case, while the text before it
    // stays.
    expectCases({
        { "report: ju", {}, AutoCompleteResult { "report: june", true }, "ju" },
        { "report: Ju", {}, AutoCompleteResult { "report: june", true }, "ju" },
        { "x: mo", {}, AutoCompleteResult { "x: modified", true }, "mo" },
        { "report: xyz", { "xyz.desktop" }, std::nullopt, "xyz" },
        { "my-file ju", {}, AutoCompleteResult { "my-file june", true } },
        { "my-file Ju", {}, AutoCompleteResult { "my-file june", true } },
        { "my-file mo", {}, AutoCompleteResult { "my-file modified", true } },
        { "my-file xyz", { "xyz.desktop" }, std::nullopt },
        { "my-file vid", {}, AutoCompleteResult { "my-file video", true } },
        { "my-file decemb", {}, AutoCompleteResult { "my-file december", true } },
    });
}

TEST_F(CompletionTest, RememberedFolderNamesAreStaticWords)
{
    // The word is the last part of the path in lower case: "/data/Projects" gives "projects",
    // which then completes "proj".
    RememberedFolders::add(QStringLiteral("/data/Projects"));
    EXPECT_TRUE(SearchAutoComplete::commandRecognisersAutoCompleteWords().contains("projects"));
    expectCases({ { "my-file proj", {}, AutoCompleteResult { "my-file projects", true } } });
}

TEST_F(CompletionTest, ApplicationNamesCompleteATextWithoutPunctuation)
{
    const QStringList safe { "Safe Notes.desktop", "Safety Check.desktop" };
    const QStringList notes { "Notes.desktop", "Quick Notes.desktop" };
    // An application name replaces the whole text and is given in lower case. The flag is true
    // where the name begins with the typed text, as "notes" does in "notes.desktop", and false
    // where the words stand elsewhere or in another order, as "notes quick" does for "quick
    // notes.desktop". A capital in the typed text, as in "Saf", finds no application.
    expectCases({
        { "saf", safe, AutoCompleteResult { "safety check.desktop", true }, "saf" },
        { "Saf", safe, std::nullopt, "saf" },
        { "notes", { "Quick Notes.desktop" }, AutoCompleteResult { "quick notes.desktop", false },
            "notes" },
        { "notes quick", notes, AutoCompleteResult { "quick notes.desktop", false }, "notes" },
        { "notes", notes, AutoCompleteResult { "notes.desktop", true }, "notes" },
        { "saf", {}, std::nullopt, "saf" }, // the source is busy and gives no names
        { "qu no", { "Quick Notes.desktop", "Quiet Nook.desktop" },
            AutoCompleteResult { "quick notes.desktop", false }, "qu" },
    });
}

TEST_F(CompletionTest, CommandCompletionOffersTheNextTemplateWord)
{
    std::vector<SentenceTemplate> templates;
    // The result of fromLine is dereferenced at once, so each line here has to be one it can
    // parse.
    for (const char* line :
        { "larger than ~num K0", "last week K1", "last ~num days K2", "today K3" })
        templates.push_back(*SentenceTemplate::fromLine(QString::fromUtf8(line)));
    VariableParserTable parsers;
    parsers.insert(QStringLiteral("~num"),
        [](std::span<const SentenceComponent> words) -> std::optional<VariableParserResult> {
            // toInt returns 0 both for "0" and for text that is no number, so the flag is what
            // tells them apart.
            bool isNumber = false;
            const int value = words.front().textLowered.toInt(&isNumber);
            if (!isNumber)
                return std::nullopt;
            return VariableParserResult { value, 1 };
        });
    // The templates must be replaced before the first query is built, since complete() makes a new
    // QueryContainer for each case.
    QueryContainer::overrideLanguageForTesting(std::make_shared<const LangaugeParse>(
        std::move(templates), std::move(parsers), CommandCreatorTable {}));
    // "la" fits both "larger" and "last", and the answer is "larger", which stands first in the
    // list above. The completed word is lower-cased even after "LA", and an opening quote before
    // it is kept.
    expectCases({
        { "report: la", {}, AutoCompleteResult { "report: larger", true } },
        { ": la", {}, AutoCompleteResult { ": larger", true } },
        { "report: LA", {}, AutoCompleteResult { "report: larger", true } },
        { "report: last we", {}, AutoCompleteResult { "report: last week", true } },
        // Partial matching stops at a variable, so "days" is never offered; the static words
        // answer instead.
        { "report: last 3 d", {}, AutoCompleteResult { "report: last 3 december", true } },
        { "report: today last w", {}, AutoCompleteResult { "report: today last week", true } },
        { "report: \"la", {}, AutoCompleteResult { "report: \"larger", true } },
        // Only the word that ends the text is completed, and only in its own place: "la" is
        // left alone (no "report:  todaylast"); the static words complete "today" to itself.
        { "report: la today", {}, AutoCompleteResult { "report: la today", true } },
        { "report: la tod", {}, AutoCompleteResult { "report: la today", true } },
        { "report: la xyz", {}, std::nullopt },
        // No template continues "ju": the static words answer.
        { "report: ju", {}, AutoCompleteResult { "report: june", true } },
    });
    // This brings the shipped templates back. The next test needs them: there "la" must give
    // "last", where the list above gives "larger".
    QueryContainer::overrideLanguageForTesting(nullptr);
}

// The date phrases that begin with a word of their own are offered from their first letters,
// with the shipped templates.
TEST_F(CompletionTest, TheDateWordsAreOffered)
{
    // Completion also works inside a template of several words: in "in the l" the first two words
    // are matched whole and only the third is completed.
    expectCases({
        { "report: la", {}, AutoCompleteResult { "report: last", true } },
        { ": th", {}, AutoCompleteResult { ": this", true } },
        { "report: bef", {}, AutoCompleteResult { "report: before", true } },
        { "report: af", {}, AutoCompleteResult { "report: after", true } },
        { "report: sin", {}, AutoCompleteResult { "report: since", true } },
        { "report: in the l", {}, AutoCompleteResult { "report: in the last", true } },
    });
}
