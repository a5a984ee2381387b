/*
 * Checks the path from a scrambled template resource to a list of SentenceTemplate values. munge
 * is tested first by itself, since the loading tests build their input with it. The line rules are
 * then tested on plain text and the loaders on scrambled bytes, where bad input gives an empty
 * list. The last test compares the shipped resource with the keys of CommandRegistry in both
 * directions.
 */
#include "Dragnet/language/TemplateResource.h"
#include "Dragnet/language/AppleCompression.h"
#include "Dragnet/language/CommandRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace trawler;

namespace {

// --- Scrambling -------------------------------------------------------------------------------

TEST(Munge, IsItsOwnInverseAndKeepsTheLength)
{
    EXPECT_TRUE(AppleCompression::munge({}).isEmpty());
    QByteArray data;
    // 300 is not a multiple of 16 (18 rounds and 12 bytes), so a partial last round of the table
    // is covered too.
    for (int i = 0; i < 300; ++i)
        data.append(char(i * 7));
    const QByteArray scrambled = AppleCompression::munge(data);
    EXPECT_EQ(scrambled.size(), data.size());
    EXPECT_NE(scrambled, data);
    EXPECT_EQ(AppleCompression::munge(scrambled), data);
}

TEST(Munge, RepeatsTheTableEverySixteenBytes)
{
    const QByteArray zeros(48, '\0');
    const QByteArray table = AppleCompression::munge(zeros);
    EXPECT_EQ(table[0], table[16]);
    EXPECT_EQ(table[0], table[32]);
    EXPECT_EQ(table.mid(0, 16), table.mid(16, 16));
}

// --- Loading ---------------------------------------------------------------------------------

QStringList commandsOf(const std::vector<SentenceTemplate>& templates)
{
    QStringList out;
    for (const auto& t : templates)
        out << t.command;
    return out;
}

TEST(TemplateLoading, AppliesTheLineRules)
{
    const QString pencil = QString::fromUtf8("\u270F\uFE0F");
    // The last word of a line is its command. A pencil drops its line wherever it stands, even
    // inside quotes, which removes K2, K3 and K4. Slashes open a comment only in the first column,
    // so the indented line gives K5. A line with a single word gives nothing, and the last line
    // counts without a line break.
    const QString text = "// a comment\n"
                         "\n"
                         "a b K1\n"
                         "a "
        + pencil
        + " K2\n"
          "c d K3 "
        + pencil
        + "\n"
          "\"x"
        + pencil
        + "\" K4\n"
          "   \n"
          "  // slashes K5\n"
          "lonely\n"
          "\"\"\n"
          "e \"~file size\" K6";
    const auto templates = TemplateResource::templatesFromText(text);
    EXPECT_EQ(commandsOf(templates), (QStringList { "K1", "K5", "K6" }));
    EXPECT_EQ(templates[1].words, (QStringList { "//", "slashes" }));
    EXPECT_EQ(templates[2].words, (QStringList { "e", "~file size" }));
}

TEST(TemplateLoading, EmptyOrCommentsOnlyGiveNothing)
{
    EXPECT_TRUE(TemplateResource::templatesFromText("").empty());
    EXPECT_TRUE(TemplateResource::templatesFromText("// one\n//two\n").empty());
}

TEST(TemplateLoading, ReadsScrambledFilesAndRefusesBadOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("good.data");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In the second line x stands last, so it is the command and K2 becomes a word of the
    // sentence.
    file.write(AppleCompression::munge("a b K1\nc K2 x\n"));
    file.close();
    EXPECT_EQ(commandsOf(TemplateResource::templatesFromFile(good)), (QStringList { "K1", "x" }));

    EXPECT_TRUE(TemplateResource::templatesFromFile(dir.filePath("missing.data")).empty());
    // Bytes that do not descramble to UTF-8.
    EXPECT_TRUE(
        TemplateResource::templatesFromScrambledData(AppleCompression::munge("a b \xff\xfe K1"))
            .empty());
}

// --- The shipped resource --------------------------------------------------------------------

const std::vector<SentenceTemplate>& shipped()
{
    // Read once, on the first call, and kept until the process ends, so the returned reference
    // stays valid.
    static const auto templates
        = TemplateResource::templatesFromFile(TemplateResource::resourcePath());
    return templates;
}

TEST(ShippedTemplates, UseOnlyKnownKeysAndLowerCaseLiterals)
{
    ASSERT_GT(shipped().size(), 100u);
    const QStringList& variables = CommandRegistry::variableParserKeys();
    QStringList keys = CommandRegistry::commandKeys() + CommandRegistry::dateCommandKeys();
    std::set<QString> usedKeys;
    std::set<QString> usedVariables;
    for (const SentenceTemplate& t : shipped()) {
        SCOPED_TRACE(t.words.join(' ').toStdString() + " " + t.command.toStdString());
        EXPECT_TRUE(keys.contains(t.command));
        EXPECT_FALSE(t.words.isEmpty());
        usedKeys.insert(t.command);
        for (const QString& word : t.words) {
            if (variables.contains(word)) {
                usedVariables.insert(word);
                continue;
            }
            EXPECT_FALSE(word.startsWith('~')) << "unknown variable " << word.toStdString();
            EXPECT_EQ(word, word.toLower()) << "literal not lower case";
        }
    }
    // Given that each command was found in keys, equal counts mean that no key lacks a template. A
    // key listed twice would fail here too, since the set holds it once.
    EXPECT_EQ(usedKeys.size(), size_t(keys.size()));
    EXPECT_EQ(usedVariables.size(), size_t(variables.size()));
}

} // namespace
