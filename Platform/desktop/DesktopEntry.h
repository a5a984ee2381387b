#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The main group of a desktop entry file ("*.desktop"): what is needed to show and to launch an
// application. The name is the one for the messages locale ("Name[de]" for a German user), by
// the matching rules of the Desktop Entry format; the other keys are read without locale.
struct DesktopEntry {
    QString path;
    QString type;
    QString name;
    QString exec;
    QString icon;
    QString workingDirectory;
    QStringList categories;
    bool hidden = false;
    bool noDisplay = false;
    bool terminal = false;

    // The entry at `path`; absent when the file cannot be read or has no "[Desktop Entry]"
    // group. `locale` as `messagesLocale` gives it.
    static std::optional<DesktopEntry> read(
        const QString& path, const QString& locale = messagesLocale());
    static DesktopEntry parse(
        const QString& text, const QString& path = {}, const QString& locale = messagesLocale());

    // The locale of the process's messages as the environment names it ("de_DE.UTF-8",
    // "sr_RS@latin"): LC_ALL, else LC_MESSAGES, else LANG; empty when none is set.
    static QString messagesLocale();
    // The locale suffixes of a localised key to try for `locale`, best first: for
    // "sr_RS.UTF-8@latin" "sr_RS@latin", "sr_RS", "sr@latin", "sr". The encoding never counts;
    // "C" and "POSIX" have none.
    static QStringList localeKeys(const QString& locale);

    bool isApplication() const { return type == QLatin1String("Application"); }

    // The program and its arguments from the Exec line, without files: quoting and escapes
    // resolved, %f %F %u %U dropped, %i %c %k expanded, %% made "%". Absent for an empty or
    // malformed line (a quote left open). The result is an
    // argument vector for starting the program directly; no shell ever reads it.
    std::optional<QStringList> launchArguments() const { return launchArguments(QStringList()); }
    // The same with files to open: %f and %u take the first, %F and %U all of them, each file an
    // argument of its own (paths for %f/%F, file URLs for %u/%U); a line without such a code gets
    // the paths appended.
    std::optional<QStringList> launchArguments(const QStringList& files) const;

    // One Exec argument as a writer puts it: always in double quotes, with the characters the
    // format reserves there escaped and "%" doubled, so that it reads back unchanged whatever
    // the path holds. Still to be escaped as a value (`escapeDesktopEntryValue`).
    static QString quoteExecArgument(const QString& argument);
};

// The string escapes of a desktop entry value (\s \n \t \r \\) resolved.
QString unescapeDesktopEntryValue(const QString& value);
// The same escapes made, for writing a value.
QString escapeDesktopEntryValue(const QString& value);

} // namespace platform
