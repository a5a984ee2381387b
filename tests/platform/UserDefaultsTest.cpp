/*
 * Runs UserDefaults against real settings files in temporary folders, often with several instances
 * over one folder, and ends with short checks of the XDG cache path and the service registry.
 * Values are set through the class, while readJson and readBytes look at the file behind its back,
 * so memory and disk can be told apart. For damaged, oversized or non-regular files the tests
 * compare three things: what the getters answer, what lastError says and what is left on disk.
 * inProcesses repeats the writes from several forked processes, to show that changes to a shared
 * file are merged and not overwritten.
 */
#include "Platform/foundation/UserDefaults.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::UserDefaults;

namespace {
// A file that is missing, unparsable or not a JSON object comes back as an empty object. A check
// that a key is absent therefore passes for such a file too, so pair it with a check that
// something is present.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten)
{
    testsupport::TempTree dir;
    UserDefaults defaults(QStringLiteral("test.domain"), false, QString::fromStdString(dir.path()));
    defaults.registerDefaults({ { QStringLiteral("flag"), true }, { QStringLiteral("n"), 5 } });
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), 5);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("flag")));
    EXPECT_FALSE(QFile::exists(defaults.filePath()));

    defaults.setString(QStringLiteral("hello"), QStringLiteral("s"));
    const QJsonObject written = readJson(defaults.filePath());
    // The write carries stored values only: had the registered "flag" and "n" been saved along
    // with "s", they would show up in this list.
    EXPECT_EQ(written.keys(), QStringList { QStringLiteral("s") });

    // A stored false has to win over the registered true, so the lookup must go by whether a value
    // is stored, not by whether it is true. Removing the stored value uncovers the registered one
    // again.
    defaults.setBool(false, QStringLiteral("flag"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("flag")));
    defaults.removeObjectForKey(QStringLiteral("flag"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag"))); // back to the registered value
}

TEST(UserDefaults, TypedGettersCheckTheStoredShape)
{
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    {
        UserDefaults writer(QStringLiteral("d"), false, folder);
        writer.setObject(
            QVariantList { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("strings"));
        writer.setObject(QVariantList { QStringLiteral("a"), 3 }, QStringLiteral("mixed"));
        writer.setObject(QVariantMap { { QStringLiteral("x"), 1 } }, QStringLiteral("map"));
        writer.setInteger(42, QStringLiteral("number"));
        writer.setString(QStringLiteral("text"), QStringLiteral("text"));
    }
    UserDefaults reader(QStringLiteral("d"), false, folder); // read back from the file
    EXPECT_EQ(reader.stringArrayForKey(QStringLiteral("strings")), (QStringList { "a", "b" }));
    // The single number in the list is enough to refuse all of it as a string array, while
    // arrayForKey still returns it.
    EXPECT_FALSE(reader.stringArrayForKey(QStringLiteral("mixed")).has_value());
    EXPECT_TRUE(reader.arrayForKey(QStringLiteral("mixed")).has_value());
    EXPECT_FALSE(reader.arrayForKey(QStringLiteral("map")).has_value());
    EXPECT_EQ(
        reader.dictionaryForKey(QStringLiteral("map"))->value(QStringLiteral("x")).toInt(), 1);
    // Nothing is converted to fit: the stored 42 does not become the string "42". The integer
    // getter has no empty answer, so it reports a map as 0, which a caller cannot tell from a
    // stored 0.
    EXPECT_FALSE(reader.stringForKey(QStringLiteral("number")).has_value());
    EXPECT_EQ(reader.integerForKey(QStringLiteral("number")), 42);
    EXPECT_EQ(reader.stringForKey(QStringLiteral("text")), QStringLiteral("text"));
    EXPECT_EQ(reader.integerForKey(QStringLiteral("map")), 0);
    EXPECT_FALSE(reader.objectForKey(QStringLiteral("missing")).isValid());
}

TEST(UserDefaults, IntegersOfAnyStoredNumberStayInRange)
{
    testsupport::TempTree dir;
    UserDefaults defaults(QStringLiteral("d"), false, QString::fromStdString(dir.path()));
    constexpr long long most = std::numeric_limits<long long>::max();
    constexpr long long least = std::numeric_limits<long long>::min();
    // Each row pairs a stored value with the integer it has to read as. Fractions are cut toward
    // zero, so -7.9 gives -7 and 4.9 gives 4; values beyond the range stop at its nearer end; NaN
    // has no nearer end and gives 0. Casting a double that does not fit into long long is
    // undefined in C++, so the range has to be checked before the cast.
    const struct {
        QVariant stored;
        long long read;
    } cases[] = {
        { 1e300, most },
        { -1e300, least },
        { 9223372036854775808.0, most }, // 2^63, one past the largest
        { -9223372036854775808.0, least },
        { std::numeric_limits<double>::infinity(), most },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { QStringLiteral("1e400"), most },
        { QStringLiteral("-7.9"), -7 },
        { 4.9, 4 },
        { qulonglong(18446744073709551615ULL), most },
        { 9007199254740993LL, 9007199254740993LL }, // 2^53 + 1: no detour through a double
        { true, 1 },
    };
    for (const auto& each : cases) {
        defaults.setObject(each.stored, QStringLiteral("n"));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), each.read)
            << each.stored.toString().toStdString();
    }
}

// Returns the bytes unparsed, since damaged content has to be compared exactly. A file that cannot
// be opened gives the same empty result as an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copies of damaged settings files kept in `folder`, with their contents.
std::map<QString, QByteArray> corruptCopies(const QString& folder)
{
    std::map<QString, QByteArray> copies;
    // The pattern asks for more than the plain name, so defaults.json itself is never counted as a
    // copy.
    for (const QString& name :
        QDir(folder).entryList({ QStringLiteral("defaults.json.corrupt*") }, QDir::Files))
        copies[name] = readBytes(folder + QLatin1Char('/') + name);
    return copies;
}

// Runs `work` in `count` child processes started together, and waits for them all.
void inProcesses(int count, const std::function<void(int)>& work)
{
    // The pipe is a starting gate and carries no data. A read on it returns 0 only when no write
    // end is open any more, which is why a child closes its inherited copy before it waits; with
    // that copy open it would wait for itself forever.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[1]);
            char go = 0;
            // Every child waits here until the parent closes the pipe, so they start at once.
            while (::read(ready[0], &go, 1) < 0 && errno == EINTR) { }
            // Checks belong in the parent, after inProcesses has returned: an expectation that
            // fails in here is recorded in the child's memory and lost with it. The child then
            // leaves through _exit, so it neither goes on with the remaining tests nor runs the
            // exit handlers copied from the parent.
            work(index);
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    // Callers read the shared file next, so the children have to be finished first. A child ended
    // by a signal has no exit status and fails the check below.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
} // namespace

TEST(UserDefaults, ReadingACorruptFileUsesTheDefaultsAndChangesNothingOnDisk)
{
    testsupport::TempTree dir({ "defaults.json={ not json" });
    const QString folder = QString::fromStdString(dir.path());
    UserDefaults first(QStringLiteral("d"), false, folder);
    // A second instance loads the same damaged file, so a first load that moved or repaired it
    // would be noticed.
    UserDefaults second(QStringLiteral("d"), false, folder);
    first.registerDefaults({ { QStringLiteral("flag"), true } });
    EXPECT_TRUE(first.boolForKey(QStringLiteral("flag")));
    EXPECT_TRUE(first.lastError().contains(QStringLiteral("corrupt")));
    EXPECT_EQ(readBytes(first.filePath()), QByteArray("{ not json"));
    // No copy may appear beside the file, since only a write makes one. QDir::Files leaves out
    // hidden files, so a name starting with a dot would not show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("defaults.json") });
}

TEST(UserDefaults, ValidJsonThatIsNoObjectIsADamagedFile)
{
    // These are all complete JSON values, so successful parsing is not enough to accept a file.
    // "[]" and "null" are the ones most easily mistaken for empty settings.
    for (const char* damaged : { "[1, 2]", "[]", "42", "\"text\"", "null", "true" }) {
        SCOPED_TRACE(damaged);
        testsupport::TempTree dir({ std::string("defaults.json=") + damaged });
        const QString folder = QString::fromStdString(dir.path());
        UserDefaults defaults(QStringLiteral("d"), false, folder);
        defaults.registerDefaults({ { QStringLiteral("flag"), true } });
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
        EXPECT_TRUE(defaults.lastError().contains(QStringLiteral("corrupt")))
            << defaults.lastError().toStdString();
        EXPECT_EQ(readBytes(defaults.filePath()), QByteArray(damaged));

        // The next write keeps the damaged file aside and starts a new one.
        defaults.setBool(false, QStringLiteral("fresh"));
        std::vector<QByteArray> kept;
        for (const auto& [name, bytes] : corruptCopies(folder))
            kept.push_back(bytes);
        // Exactly one copy is expected, with unchanged bytes; its full name is left open.
        EXPECT_EQ(kept, std::vector<QByteArray> { QByteArray(damaged) });
        EXPECT_EQ(readJson(defaults.filePath()).keys(), QStringList { QStringLiteral("fresh") });
    }
}

TEST(UserDefaults, AWriteKeepsACopyOfEachCorruptFileUnderANewName)
{
    testsupport::TempTree dir({ "defaults.json={ first damage" });
    const QString folder = QString::fromStdString(dir.path());
    {
        UserDefaults defaults(QStringLiteral("d"), false, folder);
        defaults.setBool(true, QStringLiteral("fresh"));
        EXPECT_TRUE(readJson(defaults.filePath()).value(QStringLiteral("fresh")).toBool());
        EXPECT_TRUE(defaults.lastError().contains(QStringLiteral("a copy is kept as")));
    }
    // The file is damaged a second time while the copy of the first damage is still in the folder.
    // A fixed name for copies would lose one of the two.
    QFile damaged(folder + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("[ second damage");
    damaged.close();
    {
        UserDefaults defaults(QStringLiteral("d"), false, folder);
        defaults.setBool(false, QStringLiteral("again"));
    }
    std::vector<QByteArray> kept;
    for (const auto& [name, bytes] : corruptCopies(folder))
        kept.push_back(bytes);
    // The copies come sorted by file name, and which damage gets which name is not promised, so
    // the order is ignored.
    EXPECT_THAT(kept,
        ::testing::UnorderedElementsAre(
            QByteArray("{ first damage"), QByteArray("[ second damage")));
    // The fallback is true, so a missing key fails the check. With the usual fallback of false, a
    // key that was never written would look like the stored false.
    EXPECT_FALSE(readJson(folder + QStringLiteral("/defaults.json"))
                     .value(QStringLiteral("again"))
                     .toBool(true));
}

TEST(UserDefaults, ProcessesStartingTogetherOnACorruptFileLoseNeitherItNorTheirKeys)
{
    testsupport::TempTree dir({ "defaults.json={ damaged" });
    const QString folder = QString::fromStdString(dir.path());
    constexpr int processes = 8;
    inProcesses(processes, [&](int index) {
        UserDefaults defaults(QStringLiteral("d"), false, folder);
        defaults.setInteger(index, QStringLiteral("key%1").arg(index));
    });
    const auto copies = corruptCopies(folder);
    // Eight processes may find the file damaged, but only one may set it aside. The others have to
    // notice that a good file has taken its place and add their key to it; acting on what they saw
    // earlier would make a second copy or drop keys already written.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.begin()->second, QByteArray("{ damaged"));
    const QJsonObject written = readJson(folder + QStringLiteral("/defaults.json"));
    // The fallback -1 is no index, so a missing "key0" is not taken for its stored value 0.
    for (int index = 0; index < processes; ++index)
        EXPECT_EQ(written.value(QStringLiteral("key%1").arg(index)).toInt(-1), index) << index;
}

TEST(UserDefaults, ConcurrentWritersKeepEachOthersKeys)
{
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    {
        UserDefaults seed(QStringLiteral("d"), false, folder);
        seed.setString(QStringLiteral("old"), QStringLiteral("shared"));
        seed.setString(QStringLiteral("kept"), QStringLiteral("untouched"));
    }
    constexpr int processes = 4;
    constexpr int keysEach = 10;
    // The processes start together, so what one has loaded soon lacks the keys of the others. A
    // setter that saved its whole picture of the settings would erase them; it has to put its own
    // change into the current content of the file.
    inProcesses(processes, [&](int index) {
        UserDefaults defaults(QStringLiteral("d"), false, folder);
        for (int key = 0; key < keysEach; ++key)
            defaults.setInteger(key, QStringLiteral("p%1-%2").arg(index).arg(key));
        defaults.setString(QStringLiteral("p%1").arg(index), QStringLiteral("shared"));
    });
    const QJsonObject written = readJson(folder + QStringLiteral("/defaults.json"));
    // That is 4 * 10 numbered keys plus "shared" and "untouched", 42 in all. The short "p0" to
    // "p3" are values of "shared", not keys.
    EXPECT_EQ(written.size(), processes * keysEach + 2);
    EXPECT_EQ(written.value(QStringLiteral("untouched")).toString(), QStringLiteral("kept"));
    // Whichever process writes last wins, so only the first letter is certain; "old" must be gone.
    EXPECT_TRUE(written.value(QStringLiteral("shared")).toString().startsWith(QLatin1Char('p')));

    // A removal is a change of its own: it removes that key and no other.
    UserDefaults remover(QStringLiteral("d"), false, folder);
    UserDefaults other(QStringLiteral("d"), false, folder);
    other.setBool(true, QStringLiteral("later"));
    // The remover was made before "later" was stored, so its write has to start from the file as
    // it is now. Saving its older picture would take "later" away again.
    remover.removeObjectForKey(QStringLiteral("untouched"));
    const QJsonObject after = readJson(folder + QStringLiteral("/defaults.json"));
    EXPECT_FALSE(after.contains(QStringLiteral("untouched")));
    EXPECT_TRUE(after.value(QStringLiteral("later")).toBool());
    EXPECT_TRUE(remover.boolForKey(QStringLiteral("later"))); // picked up by the write
}

TEST(UserDefaults, AFileThatIsNotARegularFileIsReportedAndNeverReplaced)
{
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = folder + QStringLiteral("/defaults.json");
    // One kind of object to stand in the place of the settings file: make creates it at path, and
    // stillThere tells from the file mode whether that same kind is there after the write attempt.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<bool(const struct stat&)> stillThere;
    };
    const std::vector<Case> cases {
        { "fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
            [](const struct stat& s) { return S_ISFIFO(s.st_mode); } },
        { "folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); },
            [](const struct stat& s) { return S_ISDIR(s.st_mode); } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.make();
        UserDefaults defaults(QStringLiteral("d"), false, folder); // returns: no waiting on a FIFO
        defaults.registerDefaults({ { QStringLiteral("n"), 3 } });
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), 3);
        EXPECT_TRUE(defaults.lastError().contains(QStringLiteral("not a regular file")));
        // The value changes in memory even though it cannot be saved, and lastError is the only
        // sign of that to the caller.
        defaults.setInteger(4, QStringLiteral("n"));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), 4); // kept for this run
        EXPECT_TRUE(defaults.lastError().endsWith(QStringLiteral("settings not saved")));
        struct stat status { };
        // lstat looks at the path itself and does not follow a symbolic link, so a link put in
        // place of the object would not pass for it.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_TRUE(test.stillThere(status));
        // Both calls are made because each clears one kind: the first removes the FIFO, the second
        // the empty folder. The path has to be free before the next case creates its own object
        // there.
        QFile::remove(path);
        QDir().rmdir(path);
    }
}

TEST(UserDefaults, AFileUpToTheSharedLimitIsReadAndALargerOneIsNot)
{
    // The agent reads the same file within the same limit.
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    QByteArray settings = "{\"n\": 4}";
    // JSON allows trailing spaces, so padding brings the 8 bytes of settings exactly to the limit
    // and keeps them valid. In the second round one more space is added, which leaves size as the
    // only possible reason to refuse the file.
    settings.append(QByteArray(TRAWLER_LARGEST_SETTINGS_FILE - settings.size(), ' '));
    for (const bool tooLarge : { false, true }) {
        SCOPED_TRACE(tooLarge);
        if (tooLarge)
            settings.append(' ');
        QFile file(folder + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(settings), settings.size());
        file.close();
        UserDefaults defaults(QStringLiteral("d"), true, folder);
        defaults.registerDefaults({ { QStringLiteral("n"), 3 } });
        // The file holds 4 and the registered value is 3, so the answer shows which of them was
        // used.
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), tooLarge ? 3 : 4);
        EXPECT_EQ(defaults.lastError().contains(QStringLiteral("too large")), tooLarge)
            << qPrintable(defaults.lastError());
    }
}

TEST(UserDefaults, AFolderThatCannotBeMadeIsReportedAsNotSaved)
{
    // "blocker" is an ordinary file, so no folder can be made below it. Unlike a folder without
    // write permission, this fails for root as well.
    testsupport::TempTree dir({ "blocker=file" });
    UserDefaults defaults(
        QStringLiteral("d"), false, QString::fromStdString(dir.path("blocker/settings")));
    defaults.setBool(true, QStringLiteral("flag"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
    EXPECT_TRUE(defaults.lastError().endsWith(QStringLiteral("settings not saved")));
}

TEST(UserDefaults, ReadOnlySuiteNeverWritesAndRereadsOnRequest)
{
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    UserDefaults owner(QStringLiteral("owner"), false, folder);
    owner.setBool(true, QStringLiteral("showInMenuBar"));
    UserDefaults suite(QStringLiteral("owner"), true, folder);
    EXPECT_TRUE(suite.boolForKey(QStringLiteral("showInMenuBar")));
    suite.setBool(false, QStringLiteral("other")); // kept in memory only
    // The owner shares this file, so a value set on the read-only suite must not turn up in it.
    EXPECT_FALSE(readJson(owner.filePath()).contains(QStringLiteral("other")));
    owner.setBool(false, QStringLiteral("showInMenuBar"));
    // The owner has already stored false, but the suite keeps answering from what it loaded
    // earlier; a change by another instance becomes visible to it with reload.
    EXPECT_TRUE(suite.boolForKey(QStringLiteral("showInMenuBar")));
    suite.reload();
    EXPECT_FALSE(suite.boolForKey(QStringLiteral("showInMenuBar")));
}

TEST(Paths, FollowXdgVariablesAndIgnoreRelativeOnes)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/xdg-cache-test");
    EXPECT_EQ(platform::paths::appCacheDirectory(),
        QStringLiteral("/tmp/xdg-cache-test/com.bluepine.Trawler"));
    // The XDG rules call for absolute paths and have relative ones ignored, so the answer falls
    // back to .cache in the home folder.
    qputenv("XDG_CACHE_HOME", "relative/dir");
    EXPECT_EQ(
        platform::paths::cacheHome(), platform::paths::homeDirectory() + QStringLiteral("/.cache"));
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(Services, ScopedOverrideRestoresTheRegistry)
{
    auto original = platform::services().defaults;
    testsupport::TempTree dir;
    {
        auto fake = std::make_shared<UserDefaults>(
            QStringLiteral("fake"), false, QString::fromStdString(dir.path()));
        // Only defaults is filled in. The clock check below shows that members left empty keep
        // their current service instead of being cleared.
        platform::Services replacement;
        replacement.defaults = fake;
        platform::ScopedServices scope(replacement);
        EXPECT_EQ(UserDefaults::standard(), fake);
        EXPECT_TRUE(platform::services().clock); // not overridden, still there
    }
    // The inner block has ended the scope by now, and its end is what puts the earlier defaults
    // back.
    EXPECT_EQ(platform::services().defaults, original);
}
