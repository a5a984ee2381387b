/*
 * Drives the login item helper against real desktop entry files in temporary folders, so what is
 * checked is the files on disk and what a fresh read of them yields. Each test starts with no user
 * entries and with a system folder of its own. It then adds, looks up or removes the agent's item
 * and compares files, snapshots and the helper's own answer. The folders are found through the
 * environment, so they must be in place before the helper or the autostart list is first asked.
 */
#include "Dragnet/app/LoginItemHelper.h"
#include "AppBundleFixture.h"
#include "Platform/desktop/AutostartList.h"
#include "Platform/desktop/DesktopEntry.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::AppBundleFixture;
using trawler::LoginItemHelper;

namespace {
const QString agentName = QStringLiteral("TrawlerHelper");
// The file name under which addLoginItem stores the item for agentName. A system entry of this
// same name is hidden by the user's one, which the masking test relies on.
const QString ownEntryName = QStringLiteral("com.bluepine.TrawlerHelper.desktop");

// Gives an empty array for a file that cannot be opened, just as for an empty one. A
// before-and-after comparison therefore shows a deletion only if the file had content to begin
// with.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The user's autostart folder (below the test's own XDG_CONFIG_HOME) and a system folder of
// the test's own in place of /etc/xdg.
class LoginItems : public ::testing::Test {
protected:
    // The user folder is shared by the tests of this fixture, so entries left by an earlier test
    // are removed here.
    void SetUp() override
    {
        savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        QDir(platform::AutostartList::userFolder()).removeRecursively();
        ASSERT_TRUE(bundle.installAgentStandIn());
    }
    void TearDown() override { qputenv("XDG_CONFIG_DIRS", savedConfigDirs); }

    static QString userEntry(const QString& fileName)
    {
        return platform::AutostartList::userFolder() + QLatin1Char('/') + fileName;
    }
    QString systemEntry(const QString& fileName) const
    {
        return system.path() + QStringLiteral("/autostart/") + fileName;
    }
    // The text of exec goes into the file as it is. Callers quote a proper path with quoted()
    // first, while tests of malformed entries pass a broken line on purpose.
    static void writeEntry(const QString& path, const QString& exec)
    {
        ASSERT_TRUE(AppBundleFixture::writeFile(
            path, "[Desktop Entry]\nType=Application\nName=x\nExec=" + exec.toUtf8() + "\n"));
    }
    // A program file somewhere else, such as the agent of another copy of the application.
    QString programElsewhere(const QString& relative)
    {
        const QString path = elsewhere.path() + QLatin1Char('/') + relative;
        EXPECT_TRUE(AppBundleFixture::writeFile(path, "#!/bin/sh\n"));
        return path;
    }
    // Two layers, in this order: the path is quoted as an Exec argument, then the result is
    // escaped as a desktop entry value. A reader undoes them the other way round, so swapping them
    // would give back another path.
    static QString quoted(const QString& path)
    {
        return platform::escapeDesktopEntryValue(platform::DesktopEntry::quoteExecArgument(path));
    }

    QTemporaryDir system;
    QTemporaryDir elsewhere;
    AppBundleFixture bundle;
    QByteArray savedConfigDirs;
};
} // namespace

TEST_F(LoginItems, AddWritesOneEntryThatStartsTheAgentAcrossRestarts)
{
    EXPECT_FALSE(LoginItemHelper::loginItemExists(agentName));
    LoginItemHelper::addLoginItem(agentName, bundle.agentExecutable);
    const QString entry = userEntry(ownEntryName);
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(LoginItemHelper::loginItemExists(agentName));
    const auto items = platform::AutostartList::snapshot();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].programPath, bundle.agentExecutable);

    // The next start finds it and writes nothing.
    const QByteArray before = contents(entry);
    LoginItemHelper::addLoginItem(agentName, bundle.agentExecutable);
    EXPECT_EQ(contents(entry), before);
    EXPECT_EQ(QDir(platform::AutostartList::userFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(LoginItems, APathThatNeedsQuotingStartsTheRightProgram)
{
    // In an Exec line the space needs quotes, the double quote, dollar sign and backtick need a
    // backslash inside them, and the percent sign must be doubled. Comparing the path read back
    // covers writing and reading together.
    const QString odd
        = programElsewhere(QStringLiteral("My \"Apps\" $HOME `x` 100%/Trawler.app/TrawlerHelper"));
    LoginItemHelper::addLoginItem(agentName, odd);
    const auto items = platform::AutostartList::snapshot();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].programPath, odd);
}

TEST_F(LoginItems, NoPathAddsNothing)
{
    LoginItemHelper::addLoginItem(agentName, std::nullopt);
    EXPECT_TRUE(platform::AutostartList::snapshot().empty());
}

TEST_F(LoginItems, AnotherCopysItemCountsWhateverTheCaseAndIsRemovedToo)
{
    const QString other = userEntry(QStringLiteral("other-copy.desktop"));
    // Folder, file name and letter case all differ from what addLoginItem would write, yet the
    // item still counts as the agent's.
    writeEntry(
        other, quoted(programElsewhere(QStringLiteral("Old/TRAWLERHELPER.APP/trawlerhelper"))));
    EXPECT_TRUE(LoginItemHelper::loginItemExists(agentName));

    LoginItemHelper::addLoginItem(agentName, bundle.agentExecutable);
    // The existing item is enough, so adding must not create a second one that would start the
    // agent twice.
    EXPECT_FALSE(QFileInfo::exists(userEntry(ownEntryName)));

    LoginItemHelper::removeLoginItem(agentName);
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_FALSE(LoginItemHelper::loginItemExists(agentName));
}

TEST_F(LoginItems, EntriesThatCannotBeResolvedOrDoNotMatchAreLeftAlone)
{
    const QString missingProgram = userEntry(QStringLiteral("missing.desktop"));
    // The path has the right ending, but no such program exists.
    writeEntry(missingProgram, QStringLiteral("/nowhere/TrawlerHelper.app/TrawlerHelper"));
    const QString openQuote = userEntry(QStringLiteral("open-quote.desktop"));
    writeEntry(openQuote, QLatin1Char('"') + bundle.agentExecutable);
    const QString noExec = userEntry(QStringLiteral("no-exec.desktop"));
    // The name alone matches; without an Exec line there is no program to compare.
    ASSERT_TRUE(AppBundleFixture::writeFile(noExec, "[Desktop Entry]\nName=TrawlerHelper\n"));
    const QString throughShell = userEntry(QStringLiteral("through-shell.desktop"));
    // The program here is sh. The agent is only an argument, so the entry is not taken for a login
    // item of the agent.
    writeEntry(throughShell, QStringLiteral("sh -c ") + quoted(bundle.agentExecutable));
    const QStringList all { missingProgram, openQuote, noExec, throughShell };
    std::vector<QByteArray> before;
    for (const QString& path : all)
        before.push_back(contents(path));

    EXPECT_FALSE(LoginItemHelper::loginItemExists(agentName));
    LoginItemHelper::removeLoginItem(agentName);
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(contents(all[i]), before[static_cast<std::size_t>(i)]) << qPrintable(all[i]);
}

TEST_F(LoginItems, SystemItemsAreMaskedNeverChanged)
{
    const QString program = quoted(bundle.agentExecutable);
    const QString systemOnly = systemEntry(QStringLiteral("packaged-helper.desktop"));
    writeEntry(systemOnly, program);
    // A user entry that stands in for the system entry of the same name.
    const QString shadowed = systemEntry(ownEntryName);
    writeEntry(shadowed, program);
    writeEntry(userEntry(ownEntryName), program);
    const QByteArray systemOnlyBefore = contents(systemOnly);
    const QByteArray shadowedBefore = contents(shadowed);
    EXPECT_TRUE(LoginItemHelper::loginItemExists(agentName));

    // Deleting the user's entry would not be enough here, as the system entry of the same name
    // would then take effect again. Both names must end up as hidden entries in the user folder:
    // one newly created, one in place of the working entry.
    LoginItemHelper::removeLoginItem(agentName);
    EXPECT_EQ(contents(systemOnly), systemOnlyBefore);
    EXPECT_EQ(contents(shadowed), shadowedBefore);
    for (const QString& name : { QStringLiteral("packaged-helper.desktop"), ownEntryName }) {
        const auto mask = platform::DesktopEntry::read(userEntry(name));
        ASSERT_TRUE(mask) << qPrintable(name);
        EXPECT_TRUE(mask->hidden) << qPrintable(name);
    }
    EXPECT_FALSE(LoginItemHelper::loginItemExists(agentName));

    // Adding again puts a working entry in place of the mask of its own name.
    LoginItemHelper::addLoginItem(agentName, bundle.agentExecutable);
    EXPECT_TRUE(LoginItemHelper::loginItemExists(agentName));
}
