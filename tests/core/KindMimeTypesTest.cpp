// File kinds answered by the system's MIME database.
#include "Dragnet/core/FileType.h"
#include "Dragnet/core/UTIAssistant.h"

#include "FakeTypeRegistry.h"
#include "Platform/foundation/TypeRegistry.h"
#include "TempTree.h"

#include <array>
#include <gtest/gtest.h>
#include <ostream>

using trawler::FileType;

namespace {

// Puts a readable word into the failure text of CoarseTypeOfFiles.
const char* name(FileType type)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when FileType grows. A value outside the list falls through to "?".
    switch (type) {
    case FileType::image:
        return "image";
    case FileType::text:
        return "text";
    case FileType::av:
        return "av";
    case FileType::web:
        return "web";
    case FileType::pdf:
        return "pdf";
    case FileType::unknown:
        return "unknown";
    }
    return "?";
}

TEST(KindMimeTypes, CoarseTypeOfFiles)
{
    // The one-letter contents say nothing about video, sound or pictures, so those answers have to
    // come from the file names.
    testsupport::TempTree tree(
        { "page.html=<html><body>hi</body></html>", "clip.mp4=x", "song.mp3=x",
            "paper.pdf=%PDF-1.4", "picture.png=x", "notes.txt=hello", "folder/", "archive.zip=x" });
    // "missing.txt" is not in the tree. It has the same extension as "notes.txt" but must give
    // unknown, so a known extension is not enough without a file behind it.
    const std::pair<const char*, FileType> cases[] = {
        { "page.html", FileType::web },
        { "clip.mp4", FileType::av },
        { "song.mp3", FileType::av },
        { "paper.pdf", FileType::pdf },
        { "picture.png", FileType::image },
        { "notes.txt", FileType::text },
        { "folder", FileType::unknown },
        { "archive.zip", FileType::unknown },
        { "missing.txt", FileType::unknown },
    };
    for (const auto& [file, expected] : cases) {
        // Called without a registry, in contrast to the next test, which passes its own fake.
        const FileType type = trawler::typeForUrl(QString::fromStdString(tree.path(file)));
        EXPECT_EQ(type, expected) << file << " gave " << name(type);
    }
}

TEST(KindMimeTypes, HtmlIsAWebPageBeforeItIsText)
{
    // The fake makes public.html conform to public.text, so "/p.html" qualifies both as web and as
    // text. The expected web shows that the narrower kind has to be tested first; with the order
    // turned round, each such page would become text.
    testsupport::FakeTypeRegistry registry;
    registry.fileTypes.insert(QStringLiteral("/p.html"), QStringLiteral("public.html"));
    registry.conformance.insert(QStringLiteral("public.html"), { QStringLiteral("public.text") });
    // A registered file whose type identifier is empty must end as unknown, just like a file
    // without a usable type.
    registry.fileTypes.insert(QStringLiteral("/e"), QString());
    EXPECT_EQ(trawler::typeForUrl(QStringLiteral("/p.html"), registry), FileType::web);
    EXPECT_EQ(trawler::typeForUrl(QStringLiteral("/e"), registry), FileType::unknown);
}

TEST(KindMimeTypes, KindTextsAndKindWords)
{
    trawler::UTIAssistant assistant(platform::TypeRegistry::system());
    const auto txt = assistant.kindStringForExtension(QStringLiteral("txt"));
    // An assertion rather than an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(txt.has_value());
    EXPECT_FALSE(txt->isEmpty());
    // The description's wording depends on the system's database and language, so only its shape
    // is checked: the first character must equal its own upper-case form.
    EXPECT_EQ(txt->at(0), txt->at(0).toUpper());
    EXPECT_EQ(assistant.kindStringForExtension(QStringLiteral("qqqzzzx")), std::nullopt);

    struct Case {
        const char* ext;
        const char* word;
        bool expected;
    };
    // The last two rows are the negative ones: "video" must not match plain text, and "PNG" fails
    // where "image" succeeds for the same extension, because the word is compared as given,
    // without lower-casing.
    const Case cases[] = {
        { "mp4", "video", true },
        { "mkv", "movie", true },
        { "mp3", "music", true },
        { "ogg", "sound", true },
        { "desktop", "app", true },
        { "pdf", "pdf", true },
        { "png", "image", true },
        { "txt", "video", false },
        { "png", "PNG", false },
    };
    // Offers no file, so a match cannot come from a file's own kind.
    const auto noFile = []() -> std::optional<QString> { return std::nullopt; };
    for (const Case& c : cases)
        EXPECT_EQ(assistant.utiInformationIncludesWord(
                      QString::fromLatin1(c.ext), noFile, QString::fromLatin1(c.word)),
            c.expected)
            << c.ext << " / " << c.word;
}

// A kind is found through the type's real ancestry and its own name, not through the other
// names of the type (PDF is also known as "image/pdf") nor through the top-level MIME type
// ("application/octet-stream" is the parent of nearly everything).
TEST(KindMimeTypes, KindWordsOverCommonTypes)
{
    trawler::UTIAssistant assistant(platform::TypeRegistry::system());
    // The order is fixed by the columns of the table below: words[i] belongs to expected[i].
    const char* const words[] = { "image", "movie", "music", "text", "pdf", "application", "app" };
    struct Row {
        const char* ext;
        // The length must equal the number of words. The inner loop runs over words and indexes
        // this array, so an eighth word without a wider array would read past its end.
        std::array<bool, 7> expected;
    };
    //                     image  movie  music  text   pdf    applic app
    const Row rows[] = {
        { "jpg", { true, false, false, false, false, false, false } },
        { "png", { true, false, false, false, false, false, false } },
        { "svg", { true, false, false, true, false, false, false } }, // XML, so text too
        { "pdf", { false, false, false, false, true, false, false } },
        { "mp3", { false, false, true, false, false, false, false } },
        { "mp4", { false, true, false, false, false, false, false } },
        { "txt", { false, false, false, true, false, false, false } },
        { "cpp", { false, false, false, true, false, false, false } },
        { "desktop", { false, false, false, true, false, true, true } },
    };
    const auto noFile = []() -> std::optional<QString> { return std::nullopt; };
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < std::size(words); ++i) {
            // For example, row "desktop" with i = 5 asks for "application" and expects true, while
            // i = 1 asks for "movie" and expects false.
            EXPECT_EQ(assistant.utiInformationIncludesWord(
                          QString::fromLatin1(row.ext), noFile, QString::fromLatin1(words[i])),
                row.expected[i])
                << row.ext << " / " << words[i];
        }
    }
}

TEST(KindMimeTypes, FileManagerKindOfAFile)
{
    testsupport::TempTree tree({ "notes.txt=hello" });
    const auto registry = platform::TypeRegistry::system();
    const auto kind
        = registry->localizedTypeDescriptionOfFile(QString::fromStdString(tree.path("notes.txt")));
    ASSERT_TRUE(kind.has_value());
    // Compared with the registry's own description instead of a fixed text, since the wording
    // varies with the system.
    EXPECT_EQ(kind, registry->descriptionOf(QStringLiteral("text/plain")));
    // "gone.txt" was not created. The extension alone would be enough to name a kind, yet a file's
    // kind must be absent when there is no file.
    EXPECT_EQ(
        registry->localizedTypeDescriptionOfFile(QString::fromStdString(tree.path("gone.txt"))),
        std::nullopt);
}

} // namespace
