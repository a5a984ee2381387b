// window-shots: opens the real query window on a small generated tree, types queries as a user
// would and saves a picture of the window in each state, in a light and a dark palette. A
// developer harness for looking at the window without a desktop; it touches none of the user's
// files or settings (HOME and the XDG folders point into a temporary folder).
//
//   window-shots [--out FOLDER] [--keep-tree]   (--help prints this usage)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (run it under Xvfb with
// QT_QPA_PLATFORM=xcb to see it with a real window system).
#include "DesktopShots.h"
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/app/LogWindowController.h"
#include "Dragnet/core/FinderWindows.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/querywindow/HelpWindow.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/SearchSession.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/store/History.h"
#include "FreshWindowShots.h"
#include "Platform/foundation/UserDefaults.h"
#include "PreferencesShots.h"
#include "QueryInputShots.h"
#include "ResultStateShots.h"
#include "ShotSupport.h"
#include "Toolbelt/MainBundle.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/widgets/ShotPalettes.h"
#include "tools/treegen/TreeGenerator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <functional>

using namespace trawler;

namespace {

QString outFolder = QStringLiteral("window-shots");

// A file manager with one window open, on `folder`.
class FileManagerWindows final : public FinderWindows {
public:
    explicit FileManagerWindows(std::string folder)
        : folder(std::move(folder))
    {
    }
    std::vector<std::string> allOpenWindowURLs() const override { return { folder }; }
    std::optional<std::string> frontmostWindowURL() const override { return folder; }

private:
    std::string folder;
};

using shots::waitUntil;

void settle(int milliseconds = 150) { shots::wait(milliseconds); }

void save(const QPixmap& picture, const QString& name)
{
    const QString path = outFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!picture.save(path))
        std::fprintf(stderr, "window-shots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void shoot(QueryWindowController* window, const QString& name)
{
    settle();
    save(window->window()->grab(), name);
}

void makeFile(const QString& path, qint64 size = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && size > 0)
        file.write(QByteArray(static_cast<int>(size), 'x'));
}

// A real photo-sized picture, so that the card of an image shows its preview.
void makePicture(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(2400, 1600, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 1600);
    sky.setColorAt(0, QColor(120, 180, 235));
    sky.setColorAt(0.55, QColor(60, 130, 200));
    sky.setColorAt(0.56, QColor(235, 215, 160));
    sky.setColorAt(1, QColor(215, 185, 120));
    painter.fillRect(picture.rect(), sky);
    painter.end();
    picture.save(path);
}

void makeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

QString makeTree(const QString& root)
{
    makeText(root + QStringLiteral("/Documents/Meetings/meeting notes march.txt"),
        "Meeting notes, 14 March\n"
        "=======================\n\n"
        "Present: Anna, Ben, Chiara, Dmitri\n\n"
        "1. Quarterly report\n"
        "   - Numbers for February are final; March follows next week.\n"
        "   - Anna sends the draft to everyone by Friday.\n\n"
        "2. Office move\n"
        "   - The new rooms are ready on the 1st; boxes arrive on Monday.\n"
        "   - Label every box with your name and the new room number.\n\n"
        "3. Next meeting\n"
        "   - Thursday, 28 March, 10:00, room 4.12.\n");
    makeFile(root + QStringLiteral("/Documents/Quarterly report 2023.pdf"), 254'000);
    makeFile(root + QStringLiteral("/Documents/report draft.odt"), 18'000);
    makeFile(root
            + QStringLiteral("/Documents/Reports/annual report with a rather long name "
                             "that needs room.txt"),
        1'200);
    makePicture(root + QStringLiteral("/Pictures/Holidays/holiday beach.jpg"));
    makeFile(root + QStringLiteral("/Pictures/holiday.png"), 640'000);
    makeFile(root + QStringLiteral("/Documents/Bills/invoice march.pdf"), 84'000);
    makeFile(root + QStringLiteral("/Documents/Bills/invoice april.pdf"), 91'000);
    makeFile(root + QStringLiteral("/Pictures/Ünïcödé naïve café.png"), 3'000);
    treegen::TreeOptions options;
    options.entries = 3000;
    options.seed = 7;
    std::string error;
    if (!treegen::TreePlan::make(options).write(
            (root + QStringLiteral("/Generated")).toStdString(), &error))
        std::fprintf(stderr, "window-shots: %s\n", error.c_str());
    return root;
}

// Types the text into the query field as keystrokes and presses Return.
void type(QueryWindowContentController* content, const QString& text)
{
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

bool finished(QueryWindowContentController* content)
{
    const QString text = content->parts().progressVC->progressText->text();
    return !text.isEmpty() && !text.endsWith(QStringLiteral("Searching..."));
}

void shootMenus(QueryWindowController* window, const QString& suffix);

// Selects the first card, presses Space as a user would and saves the window with the preview
// panel beside it, as the desktop would place them.
void shootPreview(QueryWindowController* window, QueryWindowContentController* content,
    ResultsCollectionView* cards, const QString& name)
{
    settle(300);
    QWidget* card = cards->findChild<QWidget*>(QStringLiteral("card"));
    if (!card) {
        std::fprintf(stderr, "window-shots: no card for %s\n", qPrintable(name));
        return;
    }
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::keyClick(cards, Qt::Key_Space);
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    waitUntil([&] { return panel->isVisible() && panel->shownKind().has_value(); });
    settle(300);
    const QPixmap left = window->window()->grab();
    const QPixmap right = panel->grab();
    QPixmap both(left.width() + 16 + right.width(), std::max(left.height(), right.height()));
    both.fill(QColor(0x50, 0x50, 0x50));
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + 16, 0, right);
    painter.end();
    save(both, name);
    content->showQuickLookPanel();
}

void run(const QString& suffix, const QString& tree)
{
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    QueryWindowContentController* content = window->contentController();
    QComboBox* locations = content->parts().searchLocationVC->searchLocationPopup;
    waitUntil([&] { return window->window()->isVisible(); });
    // The rebuilt menu offers the file manager's folder, the tree, chosen in the settings.
    waitUntil([&] { return !content->parts().searchLocationVC->rebuildIsPending(); });
    if (locations->currentText() != QStringLiteral("in \u201Cshots\u201D"))
        std::fprintf(stderr, "window-shots: the tree's folder is not the chosen location\n");

    shoot(window, QStringLiteral("01-examples-") + suffix);

    type(content, QStringLiteral("report"));
    QCoreApplication::processEvents();
    shoot(window, QStringLiteral("02-searching-") + suffix);
    waitUntil([&] { return finished(content); });

    type(content, QStringLiteral("e"));
    waitUntil([&] { return finished(content); });
    // The typing pause runs out after Return too and searches once more: the selection below
    // belongs to the rows of that search.
    settle(800);
    waitUntil([&] { return finished(content); });
    waitUntil([&] { return content->parts().resultsOutlineViewVC->displayContent().size() > 2; });
    shoot(window, QStringLiteral("03-list-") + suffix);

    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(3, 0));
    // The path bar shows the row's folder a moment later, its first segment in the bubble.
    waitUntil([&] { return !content->parts().pathVC->lastPath().isEmpty(); });
    shoot(window, QStringLiteral("04-list-selected-") + suffix);

    // The first folder opened, then the rows by size, largest first (two clicks on its header);
    // a click on Name puts the order back for the next palette, which starts from the settings.
    ResultsOutlineViewVC* results = content->parts().resultsOutlineViewVC;
    const DisplayList& rows = results->displayContent();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!rows[row].leaf) {
            const QModelIndex folder = list->model()->index(int(row), 0);
            list->expand(folder);
            list->scrollTo(folder, QAbstractItemView::PositionAtTop);
            break;
        }
    }
    shoot(window, QStringLiteral("04-list-folder-open-") + suffix);
    const auto clickHeader = [&](Column column) {
        QHeaderView* header = list->header();
        const int section = ResultsOutlineDataSource::logicalIndex(column);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    std::uint64_t largest = 0;
    for (std::size_t row = 0; row < rows.size(); ++row)
        largest = std::max(largest, rows[row].node().totalSize());
    clickHeader(Column::size);
    clickHeader(Column::size);
    waitUntil([&] { return rows.size() && rows[0].node().totalSize() == largest; });
    list->scrollToTop();
    shoot(window, QStringLiteral("04-list-by-size-") + suffix);
    clickHeader(Column::name);

    type(content, QStringLiteral("beach"));
    waitUntil([&] { return finished(content); });
    // The picture's card shows the framed preview about a second after it was filled.
    ResultsCollectionView* cards = content->parts().resultsCollectionVC->resultsCollectionView;
    waitUntil([&] {
        const ResultsCollectionViewItem* card = cards->itemAtIndex(0);
        return card && card->rawImage.width() == ResultsCollectionVC::previewSide;
    });
    shoot(window, QStringLiteral("05-cards-one-") + suffix);

    type(content, QStringLiteral("invoice"));
    waitUntil([&] { return finished(content); });
    if (QWidget* card = cards->findChild<QWidget*>(QStringLiteral("card")))
        QTest::mouseClick(card, Qt::LeftButton);
    shoot(window, QStringLiteral("06-cards-two-selected-") + suffix);
    shots::smallWindowCardsShot(window, suffix, save);

    type(content, QStringLiteral("report"));
    shots::unreadableFoldersShots(window, tree, suffix, save);
    shots::quickLookButtonShots(window, suffix, save);
    shootMenus(window, suffix);

    type(content, QStringLiteral("report : zebra"));
    settle(300);
    shoot(window, QStringLiteral("08-unknown-words-") + suffix);

    type(content, QStringLiteral("beach"));
    waitUntil([&] { return finished(content); });
    shootPreview(window, content, cards, QStringLiteral("20-preview-image-") + suffix);

    type(content, QStringLiteral("meeting notes"));
    waitUntil([&] { return finished(content); });
    shootPreview(window, content, cards, QStringLiteral("21-preview-text-") + suffix);

    HelpWindow::helpFilesFolder = QStringLiteral(":/HelpFiles");
    HelpWindow* help = HelpWindow::show();
    settle(300);
    save(help->window()->grab(), QStringLiteral("22-help-") + suffix);
    const auto titles
        = help->tableView->findItems(QStringLiteral("The Query Language"), Qt::MatchExactly);
    if (!titles.isEmpty())
        help->tableView->setCurrentItem(titles.first());
    settle(300);
    save(help->window()->grab(), QStringLiteral("23-help-language-") + suffix);
    help->window()->close();

    locations->showPopup();
    settle(300);
    // The pop-up is a window of its own: drawn onto the picture of the window where it shows.
    QPixmap picture = window->window()->grab();
    if (QWidget* popup = locations->view()->window(); popup && popup->isVisible()) {
        QPainter painter(&picture);
        painter.drawPixmap(
            popup->mapToGlobal(QPoint()) - window->window()->mapToGlobal(QPoint()), popup->grab());
    }
    save(picture, QStringLiteral("09-location-popup-") + suffix);
    locations->hidePopup();

    queryInputShots(window, suffix, save);
    preferencesShots(suffix, save);

    window->window()->close();
    settle();
    freshWindowShots(suffix, save);
    desktopShots(suffix, save);
}

// The picture of the window with an open menu drawn where it shows.
void shootMenu(QueryWindowController* window, QMenu* menu, const QString& name)
{
    QMenuBar* bar = window->window()->menuBar();
    const QPoint at = bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft());
    menu->popup(at);
    settle(300);
    QPixmap picture = window->window()->grab();
    if (menu->isVisible()) {
        QPainter painter(&picture);
        painter.drawPixmap(
            menu->mapToGlobal(QPoint()) - window->window()->mapToGlobal(QPoint()), menu->grab());
    }
    save(picture, name);
    menu->hide();
    settle();
}

// The application's menus: the recent queries, the user's scripts, Help with its Debug menu, and
// the log window.
void shootMenus(QueryWindowController* window, const QString& suffix)
{
    QueryWindowMenuBar* menus = window->menus();
    // The scripts and the selection commands act on the selected result.
    QTreeView* list = window->contentController()->parts().resultsOutlineViewVC->resultsOutlineView;
    // The search of the last typing may still follow the one that Return started.
    settle(1000);
    waitUntil(
        [&] { return finished(window->contentController()) && list->model()->rowCount() > 2; });
    list->setFocus();
    list->selectionModel()->select(list->model()->index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    if (window->contentController()->relevantItems().empty())
        std::fprintf(stderr, "window-shots: no selected result for the scripts menu\n");
    // A long query pasted and searched: its title is shortened in the middle.
    History::addQuery(QStringLiteral("report : modified last week : larger than 10 kb : in "
                                     "documents : not in archive : created this year : is pdf "
                                     ": named like quarterly or annual or monthly summary"));
    shootMenu(window, menus->historyMenu, QStringLiteral("10-history-menu-") + suffix);
    shootMenu(window, menus->scriptsMenu, QStringLiteral("11-scripts-menu-") + suffix);
    shootMenu(window, menus->helpMenu, QStringLiteral("12-help-menu-") + suffix);
    shootMenu(window, menus->selectionMenu, QStringLiteral("13-selection-menu-") + suffix);

    AppDelegate::shared()->showHideLogUserAction();
    settle(300);
    save(AppDelegate::shared()->logWindow->window()->grab(), QStringLiteral("14-log-") + suffix);
    AppDelegate::shared()->logWindow->window()->close();
}

const char* const usage
    = "usage: window-shots [--out FOLDER] [--keep-tree]\n"
      "Opens the query window on a small generated tree and saves a picture of each state,\n"
      "in a light and a dark palette.\n"
      "  --out FOLDER  where the pictures go (default: ./window-shots)\n"
      "  --keep-tree   keep the temporary home with the generated tree\n"
      "  --help        print this and exit\n";

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!testsupport::prepareTestEnvironment(home))
        return 2;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt has taken its own options (-platform and the like); everything else must be ours.
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == QLatin1String("--out") && i + 1 < arguments.size()) {
            outFolder = arguments[++i];
        } else if (argument == QLatin1String("--keep-tree")) {
            home.setAutoRemove(false);
        } else {
            std::fprintf(stderr, "window-shots: unknown argument \u201C%s\u201D\n%s",
                qPrintable(argument), usage);
            return 2;
        }
    }
    if (!QDir().mkpath(outFolder)) {
        std::fprintf(stderr, "window-shots: cannot make %s\n", qPrintable(outFolder));
        return 1;
    }

    const QString tree = makeTree(home.path() + QStringLiteral("/shots"));
    // A beta, so that the Debug menu shows and the log window has lines; history is kept.
    QVariantMap info = toolbelt::MainBundle::info().infoDictionary.value_or(QVariantMap());
    info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.1b1"));
    toolbelt::MainBundle::setInfo({ toolbelt::MainBundle::info().identifier, info });
    platform::UserDefaults::standard()->setBool(true, History::historyEnabledKey);
    for (const char* query :
        { "invoice : larger than 50 kb", "holiday : is image", "report : modified last week" })
        History::addQuery(QString::fromUtf8(query));
    // The tree is the folder of the file manager's front window, and the user chose it. It lies
    // in the temporary folder, a system folder: the search inside system folders is switched on.
    auto fileManager = std::make_shared<FileManagerWindows>(tree.toStdString());
    ApplicationStartup::applicationDidFinishLaunching({ .finderWindows = fileManager });
    if (const auto defaults = platform::UserDefaults::standard()) {
        defaults->setString(QStringLiteral("in \u201Cshots\u201D"),
            PreferencesKeys::LastSearchlocationPopupSelectedItemName);
        defaults->setBool(
            true, PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection);
        defaults->setBool(true, PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QApplication::setPalette(testsupport::lightPalette());
    run(QStringLiteral("light"), tree);
    QApplication::setPalette(testsupport::darkPalette());
    run(QStringLiteral("dark"), tree);

    ApplicationStartup::applicationWillTerminate();
    return 0;
}
