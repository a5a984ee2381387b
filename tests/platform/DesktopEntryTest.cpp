// Desktop entries: reading the main group, the argument vector of the Exec line, and which
// entries may be started.
#include "Platform/desktop/DesktopEntry.h"
#include "Platform/desktop/DesktopServices.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::DesktopEntry;

namespace {

// Builds an entry as if the Exec value had been read from a file: the file's own escapes are
// undone here, and quotes and field codes are left to launchArguments. The fixed path, name and
// icon are what %k, %c and %i expand to.
DesktopEntry entryWithExec(const QString& exec)
{
    DesktopEntry entry;
    entry.path = QStringLiteral("/usr/share/applications/editor.desktop");
    entry.name = QStringLiteral("Text Editor");
    entry.icon = QStringLiteral("accessories-text-editor");
    entry.exec = platform::unescapeDesktopEntryValue(exec);
    return entry;
}

} // namespace

TEST(DesktopEntry, ReadsTheMainGroupOnly)
{
    const DesktopEntry entry = DesktopEntry::parse(QStringLiteral(
        "# comment\n[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n"
        "Exec=editor %U\nIcon=editor\nTerminal=true\nPath=/tmp\n"
        "[Desktop Action new]\nName=New Window\nExec=editor --new\n"));
    EXPECT_TRUE(entry.isApplication());
    // The action group further down has its own Name and Exec, which must not replace these.
    EXPECT_EQ(entry.name, QStringLiteral("Editor"));
    // The field code is still there after parsing; it is dealt with only when the argument vector
    // is made.
    EXPECT_EQ(entry.exec, QStringLiteral("editor %U"));
    EXPECT_EQ(entry.icon, QStringLiteral("editor"));
    EXPECT_EQ(entry.workingDirectory, QStringLiteral("/tmp"));
    EXPECT_TRUE(entry.terminal);
    EXPECT_FALSE(entry.hidden);
    EXPECT_FALSE(
        DesktopEntry::parse(QStringLiteral("[Desktop Entry]\nType=Link\n")).isApplication());
}

TEST(DesktopEntry, TheNameIsTheOneForTheMessagesLocale)
{
    const QString text = QStringLiteral(
        "[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\n"
        "Name[de_AT]=Rechenmaschine\nName[sr]=\u041A\u0430\u043B\u043A\nName[sr@latin]=Kalk\n"
        "Name[fr]=\nName[pt_BR]=Calculadora\n"
        "[Desktop Action new]\nName[es]=Nueva\n");
    // The first key with a non-empty name wins, from the most specific down. For de_DE.UTF-8 there
    // is no Name[de_DE], so Name[de] gives Rechner; for sr_RS.UTF-8@latin the keys sr_RS@latin and
    // sr_RS find nothing, and sr@latin gives Kalk.
    const std::pair<const char*, const char*> cases[] = {
        { "", "Calculator" },
        { "C", "Calculator" },
        { "C.UTF-8", "Calculator" },
        { "POSIX", "Calculator" },
        { "de", "Rechner" },
        { "de_DE.UTF-8", "Rechner" },
        { "de_AT.UTF-8", "Rechenmaschine" },
        { "de_AT@euro", "Rechenmaschine" },
        { "sr_RS.UTF-8@latin", "Kalk" },
        { "sr_RS", "\u041A\u0430\u043B\u043A" },
        { "pt", "Calculator" }, // only a country's name: not for the language as a whole
        { "pt_BR.UTF-8", "Calculadora" },
        { "fr_FR.UTF-8", "Calculator" }, // an empty translation is none
        { "es_ES.UTF-8", "Calculator" }, // a name of another group
        { "ja_JP.UTF-8", "Calculator" },
    };
    for (const auto& [locale, name] : cases)
        EXPECT_EQ(
            DesktopEntry::parse(text, {}, QString::fromUtf8(locale)).name, QString::fromUtf8(name))
            << locale;

    // The encoding is dropped, and a modifier without the country ranks below the country without
    // the modifier.
    EXPECT_EQ(DesktopEntry::localeKeys(QStringLiteral("sr_RS.UTF-8@latin")),
        (QStringList { "sr_RS@latin", "sr_RS", "sr@latin", "sr" }));
}

TEST(DesktopEntry, TheMessagesLocaleComesFromTheFirstVariableSet)
{
    struct Saved {
        const char* name;
        QByteArray value;
        // qgetenv returns an empty array both for an unset variable and for an empty one, so this
        // flag is needed to restore the right state.
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        saved.push_back({ name, qgetenv(name), qEnvironmentVariableIsSet(name) });
    qunsetenv("LC_ALL");
    // Empty counts as not set, so the search goes on to LANG.
    qputenv("LC_MESSAGES", "");
    qputenv("LANG", "de_DE.UTF-8");
    EXPECT_EQ(DesktopEntry::messagesLocale(), QStringLiteral("de_DE.UTF-8"));
    // The lower-ranking variables keep their values from here on, so each step shows that the
    // newly set one takes precedence.
    qputenv("LC_MESSAGES", "fr_FR.UTF-8");
    EXPECT_EQ(DesktopEntry::messagesLocale(), QStringLiteral("fr_FR.UTF-8"));
    qputenv("LC_ALL", "sv_SE.UTF-8");
    EXPECT_EQ(DesktopEntry::messagesLocale(), QStringLiteral("sv_SE.UTF-8"));
    // The checks above are EXPECT and not ASSERT, so a failed one still gets as far as restoring
    // the environment for later tests.
    for (const Saved& variable : saved) {
        if (variable.set)
            qputenv(variable.name, variable.value);
        else
            qunsetenv(variable.name);
    }
}

// The strings pass through three layers: C++ escapes, the file's value escapes, then the quoting
// rules of Exec. In the sh case the file holds two backslashes before $HOME, the value one, and
// the argument none. No shell is involved, so $HOME, $(...) and the semicolon arrive as plain
// text.
TEST(DesktopEntry, ExecLineBecomesAnArgumentVector)
{
    // A lone %U or %f vanishes with its argument, a %f inside one leaves the rest (--file=), and a
    // lone %d or %m leaves an empty argument. %i becomes two arguments, while the blank in the
    // name from %c does not split --title. In the last case \s turns into a blank before
    // splitting, so it separates x and y but not the quoted a and b.
    const std::pair<const char*, QStringList> cases[] = {
        { "editor %U", { "editor" } },
        { "editor --new-window %f", { "editor", "--new-window" } },
        { "  editor   -a  ", { "editor", "-a" } },
        { "\"/opt/My App/run\" --x", { "/opt/My App/run", "--x" } },
        { "sh -c \"echo \\\\\"hi\\\\\" \\\\$HOME\"", { "sh", "-c", "echo \"hi\" $HOME" } },
        { "app '$(rm -rf ~)' ; ls", { "app", "$(rm -rf ~)", ";", "ls" } },
        { "app %i --title=%c %k 100%%",
            { "app", "--icon", "accessories-text-editor", "--title=Text Editor",
                "/usr/share/applications/editor.desktop", "100%" } },
        { "app --file=%f %d %m", { "app", "--file=", "", "" } },
        { "\"a\\sb\" x\\sy", { "a b", "x", "y" } },
    };
    for (const auto& [exec, expected] : cases)
        EXPECT_EQ(entryWithExec(QString::fromUtf8(exec)).launchArguments(), expected) << exec;

    // No vector at all comes back when no program is left (blank line, a field code alone, an
    // empty quoted name) or when a quote is never closed.
    for (const char* broken : { "", "   ", "%U", "\"editor", "editor 'unclosed", "\"\" x" })
        EXPECT_EQ(entryWithExec(QString::fromUtf8(broken)).launchArguments(), std::nullopt)
            << broken;
}

TEST(DesktopEntry, OnlyExecutableEntriesOutsideTheApplicationsFoldersAreTrusted)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tool.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=true\n");
    // Closing writes out the buffered text, so the checks below see the complete file.
    file.close();
    EXPECT_FALSE(platform::SystemDesktopServices::isTrustedDesktopEntry(path));
    // Only the owner's execute bit changes between the two checks, so it alone turns the answer.
    file.setPermissions(file.permissions() | QFile::ExeUser);
    EXPECT_TRUE(platform::SystemDesktopServices::isTrustedDesktopEntry(path));
    EXPECT_FALSE(
        platform::SystemDesktopServices::isTrustedDesktopEntry(folder.filePath("none.desktop")));

    // Becomes an applications folder once XDG_DATA_HOME points at its parent, data.
    const QString applications = folder.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    const QString installed = applications + QStringLiteral("/installed.desktop");
    ASSERT_TRUE(QFile::copy(path, installed));
    // QFile::copy takes over the permissions too, so the execute bit is removed again to show that
    // the folder alone is enough.
    QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    EXPECT_TRUE(platform::SystemDesktopServices::isTrustedDesktopEntry(installed));
    qputenv("XDG_DATA_HOME", dataHome);
}

// Writing quotes the argument first and escapes the value second; reading undoes these in reverse,
// the value escapes in parse and the quotes in launchArguments. Swapping the two steps on one side
// would break paths with backslashes.
TEST(DesktopEntry, AQuotedProgramPathReadsBackUnchanged)
{
    // Each path holds characters that one of the layers treats specially: quotes, backslashes,
    // shell signs, field codes, line breaks, and a leading blank that trimming would eat.
    const QStringList paths {
        QStringLiteral("/opt/Trawler.app/Contents/Resources/TrawlerHelper.app/TrawlerHelper"),
        QStringLiteral("/home/anna/My Apps/Trawler.app/TrawlerHelper"),
        QStringLiteral("/tmp/\"quoted\" and 'single'/x"),
        QStringLiteral("/tmp/back\\slash/and\\\\two"),
        QStringLiteral("/tmp/$HOME/`id`/x"),
        QStringLiteral("/tmp/100% sure/%f %c %k %i"),
        QStringLiteral("/tmp/semi;colon|pipe&amp<lt>gt#hash*star?q(paren)~"),
        QStringLiteral("/tmp/tab\there/new\nline/cr\rx"),
        QStringLiteral("/tmp/Zürich/日本/x"),
        QStringLiteral(" leading blank"),
    };
    for (const QString& path : paths) {
        const QString inFile
            = platform::escapeDesktopEntryValue(DesktopEntry::quoteExecArgument(path));
        // A raw newline would end the Exec line early and turn the rest of the path into a line of
        // its own.
        EXPECT_FALSE(inFile.contains(u'\n')) << qPrintable(path);
        // Name and Icon are filled in so that an unprotected %c or %i would expand to something
        // and change the path.
        const DesktopEntry entry = DesktopEntry::parse(
            QStringLiteral("[Desktop Entry]\nName=n\nIcon=i\nExec=") + inFile + u'\n');
        // Exactly one argument: the blanks in the path must not split it, and %f must not
        // disappear.
        EXPECT_EQ(entry.launchArguments(), QStringList { path }) << qPrintable(inFile);
    }
}
