/*
 * Checks how UTIAssistant turns an extension or a file into a kind text and how it matches search
 * words against that kind. The fixture fills a fake registry with identifiers, descriptions,
 * declarations and file kinds, and the fake counts its queries. Tests therefore look at two
 * things: the answer, and whether the counters moved, which tells a remembered answer from a new
 * one. File paths are handed over as supplier callbacks that count their calls, so it also shows
 * when a path was really needed. The last test runs the same lookups from several threads at once.
 */
#include "Dragnet/core/UTIAssistant.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "FakeTypeRegistry.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using trawler::UTIAssistant;

namespace {

using testsupport::fakeServices;

// Member order matters here: assistant is built from registry, defaults needs the folder, and
// scoped needs the clock and defaults. Destruction runs the other way, so the services go before
// the objects they were made from.
class KindStringsTest : public ::testing::Test {
protected:
    // The body runs after assistant has been constructed. Filling the tables this late works
    // because the assistant was given the same shared registry and has not been asked anything
    // yet.
    KindStringsTest()
    {
        // "odd" has an identifier here but no description below, while "zzz", used by several
        // tests, is left out altogether. These are the two different ways for an extension to have
        // no kind.
        registry->identifiers = {
            { QStringLiteral("txt"), QStringLiteral("public.plain-text") },
            { QStringLiteral("TXT"), QStringLiteral("public.plain-text") },
            { QStringLiteral("mov"), QStringLiteral("com.apple.quicktime-movie") },
            { QStringLiteral("app"), QStringLiteral("com.apple.application-bundle") },
            { QStringLiteral("odd"), QStringLiteral("dyn.odd") },
        };
        registry->descriptions = {
            { QStringLiteral("public.plain-text"), QStringLiteral("plain text document") },
            { QStringLiteral("com.apple.quicktime-movie"), QStringLiteral("QuickTime clip") },
            { QStringLiteral("com.apple.application-bundle"), QStringLiteral("Program") },
        };
        // Only the movie and application types have a declaration, so for "txt" a word can be
        // found only through other texts.
        registry->declarations = {
            { QStringLiteral("com.apple.quicktime-movie"),
                QVariantMap { { QStringLiteral("UTTypeConformsTo"),
                    QStringList { QStringLiteral("public.movie") } } } },
            { QStringLiteral("com.apple.application-bundle"),
                QVariantMap { { QStringLiteral("UTTypeConformsTo"),
                    QStringList { QStringLiteral("com.apple.application") } } } },
        };
        // The text for notes.txt differs on purpose from the registry's "plain text document", so
        // a result shows which of the two sources answered.
        registry->fileKinds = {
            { QStringLiteral("/d/readme.odd"), QStringLiteral("Odd file") },
            { QStringLiteral("/d/notes.txt"), QStringLiteral("Text from the file manager") },
        };
    }

    // The path is captured by value because the callback outlives this call. It also holds the
    // fixture pointer for the counter, so it must not be used after the test.
    UTIAssistant::FileURLSupplier supplier(const QString& path)
    {
        return [this, path]() -> std::optional<QString> {
            ++supplierCalls;
            return path;
        };
    }
    // Counts like supplier() but yields no path, which separates "was asked" from "had an answer".
    UTIAssistant::FileURLSupplier noFile()
    {
        return [this]() -> std::optional<QString> {
            ++supplierCalls;
            return std::nullopt;
        };
    }

    std::shared_ptr<testsupport::FakeTypeRegistry> registry
        = std::make_shared<testsupport::FakeTypeRegistry>();
    UTIAssistant assistant { registry };
    int supplierCalls = 0;

    // Keeps the settings of the test in a temporary folder; declared before defaults so that it is
    // removed after them.
    QTemporaryDir folder;
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, folder.path());
    platform::ScopedServices scoped { fakeServices(
        clock, std::make_shared<testsupport::FakeMainQueue>(clock), defaults) };
};

TEST_F(KindStringsTest, EachExtensionSpellingIsAskedOnce)
{
    // An empty extension is answered without going to the registry, hence the count of zero.
    EXPECT_EQ(assistant.kindStringForExtension(QString()), std::nullopt);
    EXPECT_EQ(registry->identifierQueries, 0);

    // Three calls but one identifier query and one description query: the second and third are
    // served from memory.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(assistant.kindStringForExtension(QStringLiteral("txt")),
            QStringLiteral("Plain text document"));
    EXPECT_EQ(registry->identifierQueries, 1);
    EXPECT_EQ(registry->descriptionQueries, 1);

    // The cache key is the extension as spelled. "TXT" is a new key and costs a second identifier
    // query even though it leads to the same type.
    EXPECT_EQ(assistant.kindStringForExtension(QStringLiteral("TXT")),
        QStringLiteral("Plain text document"));
    EXPECT_EQ(registry->identifierQueries, 2);
}

TEST_F(KindStringsTest, MissingTypeOrDescriptionIsRememberedAsNoKind)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(assistant.kindStringForExtension(QStringLiteral("odd")), std::nullopt);
        EXPECT_EQ(assistant.kindStringForExtension(QStringLiteral("zzz")), std::nullopt);
    }
    // Six calls make two identifier queries, one per extension, so a missing kind is remembered
    // too. Only "odd" had an identifier to describe, hence the single description query.
    EXPECT_EQ(registry->identifierQueries, 2);
    EXPECT_EQ(registry->descriptionQueries, 1);
}

TEST_F(KindStringsTest, FirstCharacterIsUpperCasedByTheFullMapping)
{
    // In the second case one character becomes two, so the result is longer than the description;
    // mapping a single QChar to a single QChar could not do this. In the last case an empty
    // description gives an empty kind, not an absent one.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("plain text"), QStringLiteral("Plain text") },
        { QStringLiteral("\u00dfcript"), QStringLiteral("SScript") },
        { QStringLiteral("\u00e9t\u00e9"), QStringLiteral("\u00c9t\u00e9") },
        { QStringLiteral("PDF"), QStringLiteral("PDF") },
        { QString(), QString() },
    };
    int n = 0;
    for (const auto& [description, kind] : cases) {
        // Each case needs a new extension, because the assistant would answer a repeated one from
        // memory. The number rises only after the second use, so the pairs are e0/t0, e1/t1 and so
        // on.
        const QString ext = QStringLiteral("e%1").arg(n);
        const QString identifier = QStringLiteral("t%1").arg(n++);
        registry->identifiers.insert(ext, identifier);
        registry->descriptions.insert(identifier, description);
        EXPECT_EQ(assistant.kindStringForExtension(ext), kind) << qPrintable(description);
    }
}

TEST_F(KindStringsTest, FileManagerKindFillsInAndIsRememberedForTheExtension)
{
    EXPECT_EQ(assistant.kindStringForFile(
                  QStringLiteral("odd"), supplier(QStringLiteral("/d/readme.odd"))),
        QStringLiteral("Odd file"));
    EXPECT_EQ(supplierCalls, 1);
    // The count is noted rather than fixed, as what matters is that the next lookup adds nothing
    // to it: the kind learned from the file now answers for the bare extension.
    const int asked = registry->identifierQueries;
    EXPECT_EQ(assistant.kindStringForExtension(QStringLiteral("odd")), QStringLiteral("Odd file"));
    EXPECT_EQ(registry->identifierQueries, asked);

    // A known extension never builds the file's path.
    EXPECT_EQ(assistant.kindStringForFile(
                  QStringLiteral("txt"), supplier(QStringLiteral("/d/notes.txt"))),
        QStringLiteral("Plain text document"));
    EXPECT_EQ(supplierCalls, 1);
}

TEST_F(KindStringsTest, DocumentWhenNothingIsKnown)
{
    EXPECT_EQ(
        assistant.kindStringForFile(QStringLiteral("zzz"), noFile()), QStringLiteral("Document"));
    // An unreadable file kind stores nothing: the registry is asked again next time.
    EXPECT_EQ(
        assistant.kindStringForFile(QStringLiteral("zz2"), supplier(QStringLiteral("/d/gone.zz2"))),
        QStringLiteral("Document"));
    // A null supplier is allowed and is treated like one without a file.
    EXPECT_EQ(
        assistant.kindStringForFile(QStringLiteral("zzz"), nullptr), QStringLiteral("Document"));
    // Two calls for three lookups, since the last one had no supplier to run.
    EXPECT_EQ(supplierCalls, 2);
}

TEST_F(KindStringsTest, FileManagerKindSettingSkipsTheExtension)
{
    defaults->setBool(true, trawler::PreferencesKeys::UseFinderKindField);
    EXPECT_EQ(assistant.kindStringForFile(
                  QStringLiteral("txt"), supplier(QStringLiteral("/d/notes.txt"))),
        QStringLiteral("Text from the file manager"));
    // With the setting on, a missing file leads straight to the fallback, although "txt" has a
    // description in the registry and a file kind was just found for it.
    EXPECT_EQ(
        assistant.kindStringForFile(QStringLiteral("txt"), noFile()), QStringLiteral("Document"));
    EXPECT_EQ(registry->identifierQueries, 0);

    // The setting is read at every call.
    defaults->setBool(false, trawler::PreferencesKeys::UseFinderKindField);
    // The supplier has no file this time, so the text comes from memory: the kind found while the
    // setting was on was stored for "txt" and now takes the place of the registry's description.
    EXPECT_EQ(assistant.kindStringForFile(QStringLiteral("txt"), noFile()),
        QStringLiteral("Text from the file manager"));
}

TEST_F(KindStringsTest, KindWordsAreFoundInKindDeclarationAndSubstitutes)
{
    struct Case {
        const char* ext;
        const char* word;
        bool expected;
    };
    // The kind of "app" is "Program", which does not contain the word, so that match has to come
    // from the declaration. An empty word must match nothing, although a plain substring test
    // would find it in any text.
    const Case cases[] = {
        { "mov", "video", true }, // through "movie" in what the type conforms to
        { "mov", "quicktime", true }, // the kind text
        { "mov", "Video", false }, // the word is not lower-cased
        { "mov", "", false },
        { "app", "app", true }, // "com.apple.application"
        { "zzz", "doc", true }, // the "Document" fallback
        { "txt", "movie", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assistant.utiInformationIncludesWord(
                      QString::fromLatin1(c.ext), noFile(), QString::fromLatin1(c.word)),
            c.expected)
            << c.ext << " / " << c.word;
    }
}

TEST_F(KindStringsTest, DeclarationEntriesCountOnlyInTheirListShape)
{
    // Identifier and description are present, so the kind text is "Shape" and none of the words
    // asked below can be found in it.
    registry->identifiers.insert(QStringLiteral("shp"), QStringLiteral("x.shape"));
    registry->descriptions.insert(QStringLiteral("x.shape"), QStringLiteral("Shape"));
    // Apart from the last tag, each entry has the wrong shape: a text where a list belongs, a list
    // where a text belongs, or a list of mixed types. Such entries must be passed over without
    // spoiling the well-formed one beside them.
    registry->declarations.insert(QStringLiteral("x.shape"),
        QVariantMap {
            { QStringLiteral("UTTypeConformsTo"), QStringLiteral("public.movie") },
            { QStringLiteral("UTTypeDescription"), QStringList { QStringLiteral("audio") } },
            { QStringLiteral("UTTypeTagSpecification"),
                QVariantMap {
                    { QStringLiteral("public.filename-extension"), QStringLiteral("pdf") },
                    { QStringLiteral("public.mime-type"),
                        QVariantList { QStringLiteral("image/x-shape"), 7 } },
                    { QStringLiteral("com.apple.ostype"), QVariantList { QStringLiteral("SHPE") } },
                } },
        });
    const auto includes = [&](const char* word) {
        return assistant.utiInformationIncludesWord(
            QStringLiteral("shp"), noFile(), QString::fromLatin1(word));
    };
    EXPECT_FALSE(includes("video")) << "a single text is not a list of identifiers";
    EXPECT_FALSE(includes("sound")) << "a description that is not a text";
    EXPECT_FALSE(includes("pdf"));
    // One number makes the whole list unusable, including the text element in front of it.
    EXPECT_FALSE(includes("image")) << "a list with a number in it";
    EXPECT_TRUE(includes("shpe")) << "os types are lower-cased too";
    // Five words were asked, so at least five queries. Unlike kinds, declarations are not kept;
    // the bound leaves room for several queries in one call.
    EXPECT_GE(registry->declarationQueries, 5) << "declarations are asked at every call";
}

TEST_F(KindStringsTest, ConcurrentCallersShareOneCache)
{
    const QStringList extensions { QStringLiteral("txt"), QStringLiteral("mov"),
        QStringLiteral("app"), QStringLiteral("odd"), QStringLiteral("zzz") };
    // Inserted before the threads start, since changing the table while they read it would be a
    // data race.
    registry->fileKinds.insert(QStringLiteral("/d/x.qqq"), QStringLiteral("Q file"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // by reference, which holds because all threads are joined before these locals go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Shifts each thread's starting point: thread 0 begins with "txt", thread 1 with
                // "mov". Different keys are thus looked up at the same moment.
                const QString& ext = extensions[(i + t) % extensions.size()];
                const auto kind = assistant.kindStringForExtension(ext);
                const bool expectKind = ext == QLatin1String("txt") || ext == QLatin1String("mov")
                    || ext == QLatin1String("app");
                if (kind.has_value() != expectKind)
                    ++wrong;
                // Ten times per thread, a lookup by file is mixed in. Its result is not checked;
                // it is there to overlap with the lookups by extension.
                if (i % 50 == 0)
                    assistant.finderKindStringForFile(QStringLiteral("/d/x.qqq"));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // Threads that miss the same key together may each ask the registry, so one query per
    // extension cannot be demanded. At most one per thread and extension is, which is 40 for 4000
    // lookups.
    EXPECT_LE(registry->identifierQueries, 8 * extensions.size());
}

} // namespace
