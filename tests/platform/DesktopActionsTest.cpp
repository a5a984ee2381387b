/*
 * Checks what the desktop code hands to other programs: file URIs, clipboard data, calls to a file
 * manager, and items moved to the trash. Paths travel as raw bytes in std::string, and one awkward
 * name runs through the URI, clipboard and viewer tests to show up a lost byte. The viewer tests
 * must run the event loop before they read what was recorded, while the trash tests look at the
 * disk straight after the call. The two fixtures change state shared by the whole process (the
 * session bus connection, the environment, the current folder), so what SetUp changes has to be
 * undone in TearDown.
 */
#include "FakeDesktopServices.h"
#include "Platform/Services.h"
#include "Platform/desktop/Clipboard.h"
#include "Platform/desktop/FileUri.h"
#include "Platform/desktop/FileViewer.h"
#include "Platform/desktop/Trash.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using platform::FreedesktopFileViewer;
using platform::FreedesktopTrash;

namespace {

// A file manager on the session bus that records what it is asked to show.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding all URIs of that call, so the size counts calls and not
    // files.
    QList<QStringList> shown;
    QList<QStringList> properties;

public Q_SLOTS:
    // Qt matches an incoming call to a slot by its argument types, so the unused second string has
    // to stay in the signature.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
    void ShowItemProperties(const QStringList& uris, const QString&) { properties.append(uris); }
};

// Runs this thread's event loop in steps of up to 10 ms until the condition holds or five seconds
// have passed. Sleeping instead would not do, because bus calls and replies are delivered through
// the loop.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, since the last round of events may have met the condition just as the
    // deadline ran out.
    return done();
}

// Uses lstat, so a symbolic link counts as itself even when its target is gone. Any error, not
// just a missing file, reads as absent.
bool exists(const std::string& path)
{
    struct stat found { };
    return ::lstat(path.c_str(), &found) == 0;
}

bool makeFile(const std::string& path)
{
    // O_EXCL makes this fail if the name is already taken, so a leftover file cannot pass for a
    // new one. The bytes go to the system as they are, with no conversion through QString.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

// Names that a shell or a script would take apart, and bytes that are no UTF-8.
const std::string awkwardName = "it's \"quoted\" \\ back\xff\xfe slash #1?.txt";

} // namespace

TEST(FileUri, KeepsEveryByteOfThePath)
{
    struct Case {
        std::string path;
        const char* uri;
    };
    // Escaping works on bytes, not characters: the two bytes of the accented letter become %C3%A9,
    // and a lone 0xFF becomes %FF. A literal percent sign must become %25, or a reader would
    // decode it as an escape. Slashes stay.
    const Case cases[] = {
        { "/home/anna/report.pdf", "file:///home/anna/report.pdf" },
        { "/tmp/a b/c%d", "file:///tmp/a%20b/c%25d" },
        { "/tmp/caf\xc3\xa9", "file:///tmp/caf%C3%A9" },
        { "/tmp/" + awkwardName,
            "file:///tmp/it%27s%20%22quoted%22%20%5C%20back%FF%FE%20slash%20%231%3F.txt" },
    };
    for (const Case& one : cases)
        EXPECT_EQ(platform::fileUriFromPath(one.path), QByteArray(one.uri)) << one.path;
}

TEST(CopiedFiles, OfferThePathsAsTextAndTheFilesAsFileManagersPasteThem)
{
    const std::vector<std::string> paths { "/home/anna/a b.txt", "/tmp/" + awkwardName };
    const auto data = platform::copiedFiles(paths, QStringLiteral("shown text"));
    EXPECT_EQ(data->text(), QStringLiteral("shown text"));
    const QByteArray second
        = "file:///tmp/it%27s%20%22quoted%22%20%5C%20back%FF%FE%20slash%20%231%3F.txt";
    // In this format every URI ends with CR LF, the last one included.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
        "file:///home/anna/a%20b.txt\r\n" + second + "\r\n");
    // Here the first line names the operation and plain newlines stand between the lines, with
    // none after the last URI.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
        "copy\nfile:///home/anna/a%20b.txt\n" + second);
    // "0" marks the files as copied; "1" would mean cut, and pasting would move them.
    EXPECT_EQ(data->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("0"));

    // Nothing to copy: the text alone, no empty file list a file manager would paste.
    const auto none = platform::copiedFiles({}, QString());
    EXPECT_TRUE(none->hasText());
    EXPECT_EQ(none->formats(), QStringList { QStringLiteral("text/plain") });
}

class FileViewerOverDBus : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs.
    void SetUp() override
    {
        bus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        if (!bus->isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // A name of this process's own, so that tests running side by side do not meet.
        service = QStringLiteral("org.trawler.test.FileManager") + QString::number(getpid());
        // The object goes on the bus before the name, so whoever finds the name also finds the
        // object behind it.
        ASSERT_TRUE(bus->registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
            &fileManager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus->registerService(service));
    }
    void TearDown() override
    {
        // After a skip for want of a bus there is nothing to take back.
        if (!bus || !bus->isConnected())
            return;
        // The session bus connection outlives the fixture, and the next test registers the same
        // name and path again, so both are released while fileManager still exists.
        bus->unregisterService(service);
        bus->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // QDBusConnection has no default constructor, so the pointer stays empty until SetUp fills it.
    std::unique_ptr<QDBusConnection> bus;
    QString service;
    RecordingFileManager fileManager;
};

TEST_F(FileViewerOverDBus, TheFileManagerGetsTheExactItems)
{
    FreedesktopFileViewer viewer(service);
    const std::vector<std::string> paths { "/srv/found/" + awkwardName, "/srv/plain.txt" };
    viewer.showItems(paths);
    viewer.showItemProperties({ paths.front() });
    // The properties call is sent last. Once it has arrived, the earlier ShowItems call must be
    // there too, which is why the next line checks without waiting.
    ASSERT_TRUE(waitFor([&] { return fileManager.properties.size() == 1; }));
    ASSERT_EQ(fileManager.shown.size(), 1);

    const QStringList expected = FreedesktopFileViewer::uris(paths);
    EXPECT_EQ(fileManager.shown.front(), expected);
    EXPECT_EQ(fileManager.properties.front(), QStringList { expected.front() });
    // What a file manager makes of the URI is the file itself, byte for byte.
    EXPECT_EQ(QUrl::fromEncoded(expected.front().toLatin1()).toEncoded(QUrl::FullyEncoded),
        platform::fileUriFromPath(paths.front()));
}

TEST_F(FileViewerOverDBus, WithoutAFileManagerRevealOpensTheFolderAndPropertiesDoNothing)
{
    auto desktop = std::make_shared<testsupport::FakeDesktopServices>();
    platform::Services replacement;
    replacement.desktopServices = desktop;
    // Has to be in place before the viewer is used, so that opened folders land in the fake's list
    // and not on the real desktop.
    platform::ScopedServices scoped(replacement);

    FreedesktopFileViewer viewer(QStringLiteral("org.trawler.test.NobodyHere"));
    // Asked first on purpose: had it opened a folder, that URL would stand in the list compared
    // below.
    viewer.showItemProperties({ "/srv/found/report.txt" });
    // Each item falls back to its parent folder: /srv/found/report.txt gives /srv/found, and
    // /top.txt gives the root.
    viewer.showItems({ "/srv/found/report.txt", "/top.txt" });
    ASSERT_TRUE(waitFor([&] { return desktop->openedUrls.size() == 2; }));
    // The properties request failed first and opened nothing.
    EXPECT_EQ(desktop->openedUrls,
        (QList<QUrl> {
            QUrl(QStringLiteral("file:///srv/found")), QUrl(QStringLiteral("file:///")) }));
}

class FreedesktopTrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(place.isValid());
        savedDataHome = qgetenv("XDG_DATA_HOME");
        // The data folder does not exist yet, as on a fresh account.
        dataHome = place.path() + QStringLiteral("/fresh/share");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        savedFolder = QDir::currentPath();
        // Anything written to a relative path by mistake now lands in the temporary folder, where
        // a test can see it.
        QDir::setCurrent(place.path());
    }
    void TearDown() override
    {
        // Leaves the temporary folder before it is deleted.
        QDir::setCurrent(savedFolder);
        qputenv("XDG_DATA_HOME", savedDataHome);
        // QTemporaryDir cannot name what is not UTF-8; the bytes can.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(place.path()).toStdString(), ignored);
    }

    std::string file(const std::string& name) const
    {
        return QFile::encodeName(place.path()).toStdString() + "/" + name;
    }
    // The trash keeps an item in files and its description in info under the same name plus
    // .trashinfo, so report.txt belongs with report.txt.trashinfo.
    std::string trashed(const std::string& name) const
    {
        return QFile::encodeName(dataHome).toStdString() + "/Trash/files/" + name;
    }
    std::string info(const std::string& name) const
    {
        return QFile::encodeName(dataHome).toStdString() + "/Trash/info/" + name + ".trashinfo";
    }

    QTemporaryDir place;
    QString dataHome;
    QByteArray savedDataHome;
    QString savedFolder;
    // Constructed before SetUp changes XDG_DATA_HOME, so the tests rely on the variable being read
    // when an item is moved.
    FreedesktopTrash trash;
};

TEST_F(FreedesktopTrashTest, MakesTheDataFolderAndMovesTheItemThere)
{
    ASSERT_TRUE(makeFile(file("report.txt")));
    // An empty optional means success; a failure would carry the error.
    EXPECT_EQ(trash.moveToTrash(file("report.txt")), std::nullopt);
    EXPECT_FALSE(exists(file("report.txt")));
    EXPECT_TRUE(exists(trashed("report.txt")));
    EXPECT_TRUE(exists(info("report.txt")));
    // Nothing was written into the current folder.
    EXPECT_FALSE(exists(file("files")));
    EXPECT_FALSE(exists(file("info")));
}

TEST_F(FreedesktopTrashTest, AMissingItemIsAFailureWithItsReason)
{
    const auto error = trash.moveToTrash(file("gone.txt"));
    // Must stop the test here, because the lines below look inside the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, FreedesktopTrash::errorDomain);
    EXPECT_EQ(error->code, ENOENT);
    EXPECT_FALSE(error->description.empty());
    // Only the presence of an error is checked for a relative path, not its code.
    EXPECT_TRUE(trash.moveToTrash("relative/path.txt"));
}

TEST_F(FreedesktopTrashTest, ANameThatIsNoUtf8KeepsItsBytesAndItsPlaceOnAClash)
{
    // The space after \xff also ends the hex escape, which would otherwise swallow any hex digits
    // that followed.
    const std::string name = "bad\xff name.txt";
    ASSERT_TRUE(QDir().mkpath(place.path() + QStringLiteral("/other")));
    ASSERT_TRUE(makeFile(file(name)));
    // Same file name in another folder: the two sources do not clash, but their places in the
    // trash do.
    ASSERT_TRUE(makeFile(file("other/" + name)));

    EXPECT_EQ(trash.moveToTrash(file(name)), std::nullopt);
    EXPECT_EQ(trash.moveToTrash(file("other/" + name)), std::nullopt);
    EXPECT_FALSE(exists(file(name)));
    EXPECT_FALSE(exists(file("other/" + name)));
    EXPECT_TRUE(exists(trashed(name)));
    // The number goes after the whole name, extension included, and the item trashed first keeps
    // its plain name.
    EXPECT_TRUE(exists(trashed(name + ".2")));

    // Read by its bytes: the name has no text form.
    std::ifstream description(info(name), std::ios::binary);
    ASSERT_TRUE(description.is_open());
    const QByteArray text
        = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(description), {}));
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath="));
    // The byte 0xFF is written as %FF and the space as %20; the newline in the pattern shows that
    // the path ends there.
    EXPECT_TRUE(text.contains("/bad%FF%20name.txt\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nDeletionDate=")) << text.constData();
}

#include "DesktopActionsTest.moc"
