// The libraries depend on one another one way (Platform, Toolbelt, core, store, language,
// engines, commands, results, querywindow, app), but the project root is every library's include
// root, so an include that runs back up still compiles. This test reads every #include of the
// libraries' sources and fails on each one that reaches a library the includer does not build on.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const QString sourceRoot = QStringLiteral(TRAWLER_SOURCE_DIR);

// The library a file belongs to, named by its folder; empty for what no library holds (tests,
// benchmarks, tools) and for generated headers, which name no folder.
QString libraryOf(const QString& path)
{
    static const QStringList libraries { QStringLiteral("Toolbelt/widgets"),
        QStringLiteral("Dragnet/core"), QStringLiteral("Dragnet/store"),
        QStringLiteral("Dragnet/language"), QStringLiteral("Dragnet/engines"),
        QStringLiteral("Dragnet/commands"), QStringLiteral("Dragnet/results"),
        QStringLiteral("Dragnet/querywindow"), QStringLiteral("Dragnet/app"),
        QStringLiteral("Platform"), QStringLiteral("Toolbelt"), QStringLiteral("TrawlerHelper") };
    for (const QString& library : libraries)
        if (path.startsWith(library + QLatin1Char('/')))
            return library;
    if (path == QStringLiteral("Dragnet/main.cpp"))
        return QStringLiteral("Dragnet");
    return {};
}

// What each library builds on, itself included: the links of the CMake targets, transitively.
const std::map<QString, std::set<QString>>& allowedIncludes()
{
    static const std::map<QString, std::set<QString>> allowed = [] {
        std::map<QString, std::set<QString>> direct {
            { QStringLiteral("Platform"), {} },
            { QStringLiteral("Toolbelt"), { QStringLiteral("Platform") } },
            { QStringLiteral("Toolbelt/widgets"), { QStringLiteral("Toolbelt") } },
            { QStringLiteral("Dragnet/core"), { QStringLiteral("Toolbelt") } },
            { QStringLiteral("Dragnet/store"), { QStringLiteral("Dragnet/core") } },
            { QStringLiteral("Dragnet/language"), { QStringLiteral("Dragnet/store") } },
            { QStringLiteral("Dragnet/engines"), { QStringLiteral("Dragnet/language") } },
            { QStringLiteral("Dragnet/commands"), { QStringLiteral("Dragnet/engines") } },
            // The result views need nothing of the search: they call the window back through
            // the interface they own.
            { QStringLiteral("Dragnet/results"),
                { QStringLiteral("Dragnet/language"), QStringLiteral("Toolbelt/widgets") } },
            { QStringLiteral("Dragnet/querywindow"),
                { QStringLiteral("Dragnet/results"), QStringLiteral("Dragnet/commands") } },
            { QStringLiteral("Dragnet/app"), { QStringLiteral("Dragnet/querywindow") } },
            { QStringLiteral("Dragnet"), { QStringLiteral("Dragnet/app") } },
            // The agent is a program of its own: it shares no code with the application.
            { QStringLiteral("TrawlerHelper"), {} },
        };
        std::map<QString, std::set<QString>> closure;
        for (const auto& [library, _] : direct) {
            std::set<QString>& reached = closure[library];
            std::vector<QString> pending { library };
            while (!pending.empty()) {
                const QString next = pending.back();
                pending.pop_back();
                if (!reached.insert(next).second)
                    continue;
                for (const QString& below : direct.at(next))
                    pending.push_back(below);
            }
        }
        return closure;
    }();
    return allowed;
}

struct Include {
    QString file;
    int line = 0;
    QString target;
};

std::vector<Include> includesOfTheLibraries()
{
    static const QRegularExpression include(
        QStringLiteral(R"(^\s*#\s*include\s*["<]([^">]+)[">])"));
    std::vector<Include> found;
    for (const QString& top : { QStringLiteral("Platform"), QStringLiteral("Toolbelt"),
             QStringLiteral("Dragnet"), QStringLiteral("TrawlerHelper") }) {
        QDirIterator it(sourceRoot + QLatin1Char('/') + top,
            { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                ADD_FAILURE() << "cannot read " << path.toStdString();
                continue;
            }
            const QString relative = path.mid(sourceRoot.size() + 1);
            int number = 0;
            while (!file.atEnd()) {
                ++number;
                const auto match = include.match(QString::fromUtf8(file.readLine()));
                if (match.hasMatch())
                    found.push_back({ relative, number, match.captured(1) });
            }
        }
    }
    return found;
}

TEST(Layering, NoLibraryIncludesALibraryAboveIt)
{
    const auto includes = includesOfTheLibraries();
    ASSERT_GT(includes.size(), 1000u)
        << "the sources were not found below " << sourceRoot.toStdString();
    int checked = 0;
    for (const Include& include : includes) {
        const QString from = libraryOf(include.file);
        const QString to = libraryOf(include.target);
        // System and Qt headers, generated headers and the includer's own folder-less
        // neighbours name no library.
        if (from.isEmpty() || to.isEmpty())
            continue;
        ++checked;
        const auto& allowed = allowedIncludes().at(from);
        EXPECT_TRUE(allowed.count(to))
            << include.file.toStdString() << ":" << include.line << " includes "
            << include.target.toStdString() << ": " << from.toStdString() << " does not build on "
            << to.toStdString();
    }
    EXPECT_GT(checked, 1000);
}

} // namespace
