// Hostile input in a real query window (offscreen, every source): how long the GUI thread is held
// in each case, as its longest single event and the longest gap between two ticks of a 1 ms
// timer. The target is no stall over 100 ms, and none over one frame (16 ms) while the large
// search's rows arrive and show or rows are selected in turn; each line says whether it was met.
//
//   bench_hostile_input [results]      default 300000: the files of the large-result case
//
// Cases: a 1 MB paste into the query field; keys typed into a 10,000-character query; a search
// whose rows have names with line breaks, right-to-left marks, 255 bytes and bytes that are not
// UTF-8, and a path 6,000 bytes deep, each row then selected (the path bar and the preview
// follow); a search finding every one of the results; the same search with its folder removed
// while it runs. The tree is made afresh in $TMPDIR and removed at the end.
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Platform/Services.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "bench/support/BenchTree.h"
#include "bench/support/EventLoop.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trawler;
using namespace benchtree;

namespace {

constexpr double target = 0.100;

double threadCpu()
{
    timespec spent {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}
// One frame: the large search's rows arrive and show, and a selected row's path bar and preview
// follow, without a stall the user would see.
constexpr double frameTarget = 0.016;

// Times every event the GUI thread handles, so that a stall can be named.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        const double start = now();
        const double startCpu = threadCpu();
        const QString name = QString::fromLatin1(receiver->metaObject()->className());
        const int type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        const double took = now() - start;
        if (took > longest) {
            longest = took;
            longestCpu = threadCpu() - startCpu;
            longestWhat = name + QStringLiteral(" event ") + QString::number(type);
        }
        --depth;
        return handled;
    }

    double longest = 0;
    // The processor time of that event: much less than its length means the thread waited for
    // a processor (a busy machine), not for its own work.
    double longestCpu = 0;
    QString longestWhat;

private:
    int depth = 0;
};

// Runs `work` (which drives the window) and then the event loop until `done` holds, and prints
// how long the GUI thread was held meanwhile, against `limit`.
void measure(const char* what, const std::function<void()>& work, const std::function<bool()>& done,
    double timeout = 120, double limit = target)
{
    auto* timed = static_cast<TimedApplication*>(QCoreApplication::instance());
    double longestGap = 0;
    double lastTick = now();
    QTimer watchdog;
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const double tick = now();
        longestGap = std::max(longestGap, tick - lastTick);
        lastTick = tick;
    });
    watchdog.start();
    timed->longest = 0;
    const double start = now();
    work();
    const bool finished = benchloop::runEventsUntil(done, start + timeout - now());
    // What the last change queued runs too.
    benchloop::runEventsFor(0.3);
    watchdog.stop();
    const double held = std::max(longestGap, timed->longest);
    std::printf("%-46s %8.1f ms  longest event %8.1f ms (%s, %.1f ms on a processor)  %s%s%s\n",
        what, longestGap * 1000, timed->longest * 1000, qPrintable(timed->longestWhat),
        timed->longestCpu * 1000, held <= limit ? "ok" : "MISSED",
        limit != target ? qPrintable(QStringLiteral(" (target: %1 ms)").arg(limit * 1000)) : "",
        finished ? "" : "  (did not finish)");
    std::fflush(stdout);
}

bool writeFileAt(int folder, const std::string& name)
{
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Names that are hard on a window, each holding "hostile", and a path over 6,000 bytes deep
// (made folder by folder: no call takes a path that long).
bool makeHostileNames(const std::string& root)
{
    const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return false;
    bool made = writeFileAt(top, "hostile\nsecond line.txt")
        && writeFileAt(top, "hostile-\u202Egnp.exe") && writeFileAt(top, "hostile-\u200F\u200E.txt")
        && writeFileAt(top, "hostile-" + std::string(243, 'x') + ".txt")
        && writeFileAt(top, "hostile-\xff\xfe\xc3(.txt");
    int folder = ::dup(top);
    std::size_t depth = root.size();
    for (int level = 0; made && depth < 6200; ++level) {
        const std::string name = "deep" + std::to_string(level) + std::string(200, 'd');
        made = ::mkdirat(folder, name.c_str(), 0755) == 0;
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        made = made && folder >= 0;
        depth += name.size() + 1;
    }
    made = made && writeFileAt(folder, "hostile-deep.txt");
    if (folder >= 0)
        ::close(folder);
    ::close(top);
    return made;
}

bool makeManyFiles(const std::string& root, long count)
{
    std::error_code error;
    for (long i = 0; i < count; ++i) {
        const std::string folder = root + "/batch" + std::to_string(i / 1000);
        if (i % 1000 == 0 && !std::filesystem::create_directories(folder, error))
            return false;
        if (!writeFileAt(AT_FDCWD, folder + "/many" + std::to_string(i) + ".txt"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!testsupport::prepareTestEnvironment(home))
        return 2;
    TimedApplication app(argc, argv);
    const long many = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300000;
    if (many < 1000) {
        std::fprintf(stderr, "usage: bench_hostile_input [results >= 1000]\n");
        return 2;
    }

    QTemporaryDir tree(QDir::tempPath() + QStringLiteral("/trawler-bench-hostile-XXXXXX"));
    const std::string root = tree.path().toStdString();
    // rm walks relative to each folder, so it also removes the path longer than PATH_MAX, which
    // the temporary folder's own removal cannot.
    struct RemovedAtEnd {
        std::string root;
        ~RemovedAtEnd() { std::system(("rm -rf '" + root + "'").c_str()); }
    } removedAtEnd { root };
    const std::string manyRoot = root + "/many";
    std::filesystem::create_directories(manyRoot);
    if (!makeHostileNames(root) || !makeManyFiles(manyRoot, many)) {
        std::fprintf(stderr, "could not make the tree in %s\n", root.c_str());
        return 1;
    }
    std::printf(
        "tree: %s (%ld files named \"many...\")\ntarget: no stall over %.0f ms, over %.0f ms "
        "in the searches for \"many\"\n\n",
        root.c_str(), many, target * 1000, frameTarget * 1000);
    std::printf("%-46s %11s\n", "case", "longest gap");

    // The metadata queries walk an empty folder, as in bench_querywindow.
    const std::string metadataRoot = root + "/.metadata-root";
    std::filesystem::create_directories(metadataRoot);
    platform::Services replacement;
    replacement.metadataBackend = std::make_shared<platform::DefaultMetadataBackend>(
        std::vector<std::shared_ptr<platform::MetadataBackend>> {
            platform::ApplicationMetadataBackend::make({ { metadataRoot }, 30.0 }),
            platform::WalkingMetadataBackend::make(
                { [metadataRoot] { return std::vector<std::string> { metadataRoot }; } }) });
    platform::ScopedServices services(std::move(replacement));

    ApplicationStartup::applicationDidFinishLaunching();
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    window->window()->resize(900, 600);
    QueryWindowContentController* content = window->contentController();
    if (!QTest::qWaitFor(
            [&] { return !content->parts().searchLocationVC->rebuildIsPending(); }, 10000))
        return 1;
    QComboBox* locations = content->parts().searchLocationVC->searchLocationPopup;
    locations->addItem(QStringLiteral("in tree"), QUrl::fromLocalFile(tree.path()));
    locations->setCurrentIndex(locations->count() - 1);
    // The tree lies below /tmp, a system folder.
    content->parts().searchLocationVC->searchInsideSystemAndApps = true;
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    QLabel* progress = content->parts().progressVC->progressText;
    const auto& rows = content->parts().resultsOutlineViewVC->displayContent();
    const auto searchEnded = [&] {
        return !progress->text().isEmpty()
            && !progress->text().contains(QStringLiteral("Searching"));
    };
    const auto search = [&](const QString& text) {
        field->setFocus();
        content->parts().queryTextFieldsVC->setStringValue(text);
        QTest::keyClick(field, Qt::Key_Return);
    };

    measure(
        "paste of 1 MB into the query field",
        [&] {
            field->setFocus();
            QGuiApplication::clipboard()->setText(
                QString(QStringLiteral("report ")).repeated(150000));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        },
        [] { return true; });

    content->parts().queryTextFieldsVC->setStringValue(QString());
    QGuiApplication::clipboard()->setText(QString(QStringLiteral("a b c d e ")).repeated(1000));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    measure(
        "20 keys typed into a 10,000-character query",
        [&] {
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(field, Qt::Key_Backspace);
                QCoreApplication::processEvents();
            }
        },
        [] { return true; });

    measure(
        "search: hostile names, a 6,000-byte path", [&] { search(QStringLiteral("hostile")); },
        [&] { return searchEnded() && rows.size() >= 6; });
    std::printf("%-46s %8zu rows\n", "  rows shown", rows.size());
    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    measure(
        "each of those rows selected in turn",
        [&] {
            list->setFocus();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                list->setCurrentIndex(list->model()->index(static_cast<int>(i), 0));
                QCoreApplication::processEvents();
            }
        },
        [] { return true; }, 5, frameTarget);

    measure(
        "search finding every \"many\" file", [&] { search(QStringLiteral("many")); },
        [&] { return searchEnded() && static_cast<long>(rows.size()) >= many; }, 120, frameTarget);
    std::printf("%-46s %8zu rows\n", "  rows shown", rows.size());

    std::thread remover;
    measure(
        "the same search, its folder removed meanwhile",
        [&] {
            search(QStringLiteral("many "));
            remover = std::thread([&] {
                std::error_code error;
                std::filesystem::remove_all(manyRoot, error);
            });
        },
        searchEnded, 120, frameTarget);
    remover.join();
    std::printf("%-46s %8zu rows\n", "  rows shown", rows.size());

    window->window()->close();
    ApplicationStartup::applicationWillTerminate();
    return 0;
}
