/*
 * Reads desktop entry files into fields and turns their Exec line into a program with arguments;
 * the reverse helpers quote and escape values for writing. Reading works in layers whose order
 * matters: `parse` undoes the string escapes, then `launchArguments` splits the line by its quotes
 * and last replaces the percent codes. Writers go the other way, `quoteExecArgument` before
 * `escapeDesktopEntryValue`. Splitting before replacing keeps a name or path with blanks in one
 * argument.
 */
#include "Platform/desktop/DesktopEntry.h"

#include <QUrl>

#include <QFile>

namespace platform {

namespace {

    // Splits an Exec line into arguments: blanks separate them, double quotes group them (with
    // \" \` \$ \\ escaped inside), single quotes group them literally, and a backslash outside
    // quotes takes the next character as it is. Absent when a quote is left open.
    std::optional<QStringList> splitExecLine(const QString& line)
    {
        QStringList arguments;
        QString current;
        // Tells an empty quoted argument from a mere run of blanks: in `a "" b` the quotes set it,
        // and the result has three arguments, the second empty.
        bool inArgument = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u' ' || c == u'\t' || c == u'\n') {
                if (inArgument)
                    arguments.append(current);
                current.clear();
                inArgument = false;
                continue;
            }
            inArgument = true;
            if (c == u'"') {
                // Stops with `i` on the closing quote, which the outer loop then steps over.
                // Quoted text joins what touches it, so `a"b c"d` is the single argument `ab cd`.
                for (++i;; ++i) {
                    if (i >= line.size())
                        return std::nullopt;
                    const QChar q = line[i];
                    if (q == u'"')
                        break;
                    // Before any other character the backslash is ordinary text and is kept along
                    // with what follows it.
                    if (q == u'\\' && i + 1 < line.size()) {
                        const QChar next = line[i + 1];
                        if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                            current.append(next);
                            ++i;
                            continue;
                        }
                    }
                    current.append(q);
                }
            } else if (c == u'\'') {
                const qsizetype close = line.indexOf(u'\'', i + 1);
                // Without this return, the -1 for a missing quote would be stored in `i` and the
                // scan would start over from the beginning.
                if (close < 0)
                    return std::nullopt;
                current.append(QStringView(line).mid(i + 1, close - i - 1));
                i = close;
            } else if (c == u'\\' && i + 1 < line.size()) {
                current.append(line[++i]);
            } else {
                current.append(c);
            }
        }
        // The last argument usually has no blank after it to end it.
        if (inArgument)
            arguments.append(current);
        return arguments;
    }

} // namespace

// Works in one pass from the left, so an escaped backslash uses up both its characters: `a\sb`
// becomes `a b`, while `a\\sb` becomes `a\sb` and is not read again as a blank.
QString unescapeDesktopEntryValue(const QString& value)
{
    if (!value.contains(u'\\'))
        return value;
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's':
            result.append(u' ');
            break;
        case u'n':
            result.append(u'\n');
            break;
        case u't':
            result.append(u'\t');
            break;
        case u'r':
            result.append(u'\r');
            break;
        case u'\\':
            result.append(u'\\');
            break;
        default:
            // Not a string escape: left for the Exec quoting rules.
            result.append(c);
            result.append(next);
        }
    }
    return result;
}

// The inverse of `unescapeDesktopEntryValue`. A raw line break would end the value early, since
// `parse` works line by line, and the rest would be read as another key.
QString escapeDesktopEntryValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            escaped.append(QStringLiteral("\\\\"));
        else if (c == u'\n')
            escaped.append(QStringLiteral("\\n"));
        else if (c == u'\t')
            escaped.append(QStringLiteral("\\t"));
        else if (c == u'\r')
            escaped.append(QStringLiteral("\\r"));
        else if (c == u' ' && i == 0)
            escaped.append(QStringLiteral("\\s")); // a leading blank would be trimmed away
        else
            escaped.append(c);
    }
    return escaped;
}

// Gives one argument that `splitExecLine` and the percent codes turn back into the same text. A
// percent sign is doubled, not given a backslash, since `launchArguments` reads `%%` as one:
// `50%$x` becomes `"50%%\$x"`.
QString DesktopEntry::quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted.append(u'\\');
        else if (c == u'%')
            quoted.append(u'%');
        quoted.append(c);
    }
    quoted.append(u'"');
    return quoted;
}

QString DesktopEntry::messagesLocale()
{
    // The first variable that is not empty wins, in the POSIX order of precedence; one that is set
    // but empty counts as unset.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Gives the keys to look for in `Name[...]`, best match first. "de_AT.UTF-8@euro" yields
// "de_AT@euro", "de_AT", "de@euro" and "de"; the encoding plays no part.
QStringList DesktopEntry::localeKeys(const QString& locale)
{
    // lang_COUNTRY.ENCODING@MODIFIER, every part but the language optional.
    QString rest = locale;
    QString modifier;
    // Taken off before the encoding, because it stands behind it: cutting at the dot first would
    // lose it.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString language = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        language = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    // These locales mean untranslated text. With no keys to match, `parse` keeps the plain Name;
    // "C.UTF-8" ends here too, its encoding being cut off already.
    if (language.isEmpty() || language == QLatin1String("C") || language == QLatin1String("POSIX"))
        return {};
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << language + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        keys << language + u'_' + country;
    if (!modifier.isEmpty())
        keys << language + u'@' + modifier;
    keys << language;
    return keys;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QString& locale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Entries are small; a huge file is no desktop entry worth reading.
    const QByteArray bytes = file.read(1 << 20);
    // A file above 1 MiB (1048576 bytes) is not refused: its first part is used and the rest
    // ignored.
    const QString text = QString::fromUtf8(bytes);
    // `parse` returns an entry for any text, so a file without the group header has to be turned
    // away here.
    if (!text.contains(QLatin1String("[Desktop Entry]")))
        return std::nullopt;
    return parse(text, path, locale);
}

DesktopEntry DesktopEntry::parse(const QString& text, const QString& path, const QString& locale)
{
    DesktopEntry entry;
    entry.path = path;
    const QStringList wantedLocales = localeKeys(locale);
    // The best localised name so far: its place in `wantedLocales`.
    qsizetype localisedRank = wantedLocales.size();
    QString localisedName;
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as those of additional actions, have Name and Exec keys of their
            // own, which would overwrite the main ones.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // A line without "=" gives -1 and one with nothing before it gives 0; neither has a key.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        // Trimmed before unescaping, so that a leading blank written as `\s` survives.
        const QString value = unescapeDesktopEntryValue(line.mid(equals + 1).trimmed().toString());
        if (key.startsWith(QLatin1String("Name[")) && key.endsWith(u']')) {
            // Cuts off the five characters of "Name[" and the closing bracket: "Name[de]" has 8
            // characters, so 2 are taken from position 5, "de".
            const qsizetype rank = wantedLocales.indexOf(key.mid(5, key.size() - 6).toString());
            // A lower rank is a better match, whatever the order in the file. For de_AT,
            // "Name[de]" (rank 1) gives way to a later "Name[de_AT]" (rank 0), but not the
            // reverse. An empty translation is passed over.
            if (rank >= 0 && rank < localisedRank && !value.isEmpty()) {
                localisedRank = rank;
                localisedName = value;
            }
            continue;
        }
        const auto isTrue = [&] { return value == QLatin1String("true"); };
        // A key that comes twice keeps its last value; unknown keys are ignored.
        if (key == QLatin1String("Type"))
            entry.type = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Path"))
            entry.workingDirectory = value;
        else if (key == QLatin1String("Categories"))
            entry.categories = value.split(u';', Qt::SkipEmptyParts);
        else if (key == QLatin1String("Hidden"))
            entry.hidden = isTrue();
        else if (key == QLatin1String("NoDisplay"))
            entry.noDisplay = isTrue();
        else if (key == QLatin1String("Terminal"))
            entry.terminal = isTrue();
    }
    // Applied after the loop, as a plain Name further down would otherwise replace the
    // translation.
    if (!localisedName.isEmpty())
        entry.name = localisedName;
    return entry;
}

// Gives the program followed by its arguments, or nothing when the Exec line is empty, has an open
// quote or names no program. A list that is returned has a first element that is not empty.
std::optional<QStringList> DesktopEntry::launchArguments(const QStringList& files) const
{
    const std::optional<QStringList> split = splitExecLine(exec);
    if (!split || split->isEmpty())
        return std::nullopt;
    QStringList arguments;
    bool placedFiles = false;
    for (const QString& argument : *split) {
        // This code stands for two arguments, or for none when the entry has no icon.
        if (argument == QLatin1String("%i")) {
            if (!icon.isEmpty())
                arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        // File codes count only as whole arguments, since one code may become several arguments or
        // vanish.
        if (argument.size() == 2 && argument[0] == u'%'
            && QStringLiteral("fFuU").contains(argument[1])) {
            // Files go in once, at the first code that takes them.
            if (placedFiles || files.isEmpty())
                continue;
            placedFiles = true;
            const bool asUrls = argument[1] == u'u' || argument[1] == u'U';
            const bool all = argument[1] == u'F' || argument[1] == u'U';
            for (const QString& file : all ? files : files.mid(0, 1))
                arguments.append(
                    asUrls ? QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) : file);
            continue;
        }
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // A percent sign at the end of an argument has no code after it and stays as text.
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                expanded.append(argument[i]);
                continue;
            }
            switch (argument[++i].unicode()) {
            case u'%':
                expanded.append(u'%');
                break;
            case u'c':
                // The text goes in as it is and is not split or expanded again: `--title=%c` with
                // the name "My App" remains one argument.
                expanded.append(name);
                break;
            case u'k':
                expanded.append(path);
                break;
            default:
                // Files, the icon inside a word, and the deprecated codes: nothing to put there.
                break;
            }
        }
        arguments.append(expanded);
    }
    // Happens when the line held only codes that came to nothing. The test precedes the appending
    // of files below, or the first file would be taken for the program.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    // An Exec line without a file code still receives the files, as plain paths at the end:
    // `viewer` with "/a" becomes `viewer /a`.
    if (!placedFiles)
        arguments.append(files);
    return arguments;
}

} // namespace platform
