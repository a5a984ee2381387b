/*
 * Checks the path bar, which shows the selected item's folder as linked segments with icons and
 * flags the changed segment with a fading bubble. A selection goes to the bar's update, is laid
 * out on a queue and arrives in the text view through posted events, so the fixture waits for both
 * before a test reads anything. Fake services supply volumes, icons and the opening of folders.
 * Other tests call the bar's static text functions directly, or test the tagged text view and the
 * bubble on their own.
 */
#include "Dragnet/querywindow/BubbleView.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/ReadableColor.h"
#include "Dragnet/querywindow/TaggedTextView.h"
#include "Dragnet/results/UINode.h"
#include "FakeDesktopServices.h"
#include "FakeFileIcons.h"
#include "FakeFileSystemInfo.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/fs/MountTable.h"
#include "QtPrinters.h"
#include "RecordingContentController.h"
#include "ShotPalettes.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace trawler;
using Paths = std::vector<std::string>;

namespace {

// The Linux arrangement with mount points of the test's choosing: the boot volume is "/", paths
// stay as they are, a path lies on the longest mount point that holds it.
class MountPointsLayout final : public platform::VolumeLayout {
public:
    explicit MountPointsLayout(Paths mounts)
        : mounts(std::move(mounts))
    {
    }
    // No single folder gathers the volumes here; mount points may lie anywhere, as /home and
    // /media/anna/USB do.
    std::string volumesFolder() const override { return {}; }
    std::optional<std::string> bootVolumePath() const override { return std::string("/"); }
    bool rewritesPathsOntoBootVolume() const override { return false; }
    std::string volumeRootOutsideVolumesFolder(std::string_view path) const override
    {
        // Starting from "/" gives a path on no listed mount point to the root volume.
        std::string best = "/";
        for (const std::string& mount : mounts) {
            // For "/media/anna/USB/photos" both "/" and "/media/anna/USB" hold the path, and the
            // longer one wins whatever the order of the list.
            if (platform::pathIsInside(path, mount) && mount.size() > best.size())
                best = mount;
        }
        return best;
    }
    const Paths& displayPrefixes() const override { return none; }
    Paths walkSkipFolders(std::string_view) const override { return {}; }
    const Paths& systemDiskMarkers() const override { return none; }
    const Paths& systemFolders() const override { return none; }
    const Paths& systemPaths() const override { return none; }
    std::optional<std::string> userLibraryFolder() const override { return std::nullopt; }

private:
    Paths mounts;
    Paths none;
};

std::shared_ptr<UINode> node(const std::string& path)
{
    return std::make_shared<UINode>(QStringList {}, path, true, 0, 0, 0);
}

class PathBar : public ::testing::Test {
protected:
    // The fakes are installed in the initializer list, before the bar is created, so the bar meets
    // them from its first call on. The widgets get the central widget as their parent, which
    // deletes them with the window.
    PathBar()
        : services(fakes())
    {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        bar = new PathVC(central);
        layout->addWidget(bar);
        layout->addStretch();
        bubble = new BubbleView(central);
        window.setCentralWidget(central);
        window.resize(700, 300);
        window.show();
        bar->bubbleView = bubble;
        bar->delegate.reset(&content);
    }

    // Called while the fixture is still being built; it may use fileSystem, icons and desktop
    // because they are declared before services.
    platform::Services fakes()
    {
        fileSystem->addVolume("/", { .name = "", .fsType = "ext4" });
        fileSystem->addVolume("/home", { .name = "Home", .fsType = "ext4" });
        // The slash in this label is there to test that a label is not split into two segments.
        fileSystem->addVolume("/media/anna/USB", { .name = "Holiday/2023", .fsType = "vfat" });
        platform::Services replaced;
        replaced.fileSystemInfo = fileSystem;
        replaced.volumeLayout
            = std::make_shared<MountPointsLayout>(Paths { "/", "/home", "/media/anna/USB" });
        replaced.fileIcons = icons;
        replaced.desktopServices = desktop;
        return replaced;
    }

    // Selects the item and waits until the bar shows it.
    void show(const std::string& path, bool inWindowResize = false)
    {
        bar->update(node(path), inWindowResize);
        settle();
    }
    void settle()
    {
        // The layout work must end first and its posted result be delivered second; the other way
        // round, a result posted in between would stay undelivered.
        bar->updateQueue->waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }
    QString text() const { return bar->textView->toPlainText(); }
    // A bubble faded down to zero can still be a visible widget, so both conditions are needed.
    bool bubbleShown() const { return bubble->isVisible() && bubble->alphaValue() > 0.0; }
    // Puts the bubble away, as its fade does.
    void endFade()
    {
        // Jumps to the end of the animation, so that no test waits for the real fade.
        if (bar->bubbleAnimation)
            bar->bubbleAnimation->setCurrentTime(bar->bubbleAnimation->duration());
    }

    std::shared_ptr<testsupport::FakeFileSystemInfo> fileSystem
        = std::make_shared<testsupport::FakeFileSystemInfo>();
    std::shared_ptr<testsupport::FakeFileIcons> icons
        = std::make_shared<testsupport::FakeFileIcons>();
    std::shared_ptr<testsupport::FakeDesktopServices> desktop
        = std::make_shared<testsupport::FakeDesktopServices>();
    platform::ScopedServices services;
    testsupport::RecordingContentController content;
    // Declared after services and content, so the window and its widgets are destroyed first,
    // while the fakes are still installed and the controller still lives.
    QMainWindow window;
    PathVC* bar = nullptr;
    BubbleView* bubble = nullptr;
};

// The prefixes of the first and of every later segment.
QString first() { return PathVC::firstPrefix; }
QString sep() { return PathVC::separator; }

} // namespace

TEST(PathBarText, FirstNonMatchingSegment)
{
    struct Case {
        const char* old;
        const char* now;
        int expected;
    };
    // The result is the index of the first segment that differs: Root, home and anna agree, so
    // Documents against Music gives 3. Going up gives the length of the new path, one past its
    // last segment, which the bar can take as nothing to flag.
    for (const Case& c : {
             Case { "", "Root/home/anna", 0 }, // after the bar was emptied: the volume
             Case { "Root/home/anna", "Root/home/anna/Documents", 3 }, // into a subfolder
             Case { "Root/home/anna/Documents", "Root/home/anna/Music", 3 }, // a sibling
             Case { "Root/home/anna/Documents", "Root/home/bob/Documents", 2 },
             Case { "Root/home/anna/Documents", "Root/home", 2 }, // up: past the end of the new
             Case { "Root/home", "Root/home", 2 },
             Case { "USB/photos", "Root/home", 0 },
         }) {
        EXPECT_EQ(PathVC::firstNonMatchingPathInDisplayString(
                      QString::fromUtf8(c.old), QString::fromUtf8(c.now)),
            c.expected)
            << c.old << " -> " << c.now;
    }
}

TEST(PathBarText, HeightsForOneAndTwoLines)
{
    // With a line height of 13, no line and one line both give 13 + 3 + 16 = 32, so an emptied bar
    // keeps the height of one line.
    EXPECT_EQ(PathVC::heightForLines(0, 13), 13 + 3 + 16);
    EXPECT_EQ(PathVC::heightForLines(1, 13), 13 + 3 + 16);
    // Two lines give 2 * 16 + 18 = 50: each line adds its height and 3, and the margin is 18, not
    // 16.
    EXPECT_EQ(PathVC::heightForLines(2, 13), 2 * (13 + 3) + 18);
}

TEST_F(PathBar, SegmentsRunFromTheVolumeToTheFolderAndLinkThere)
{
    // The file's own name is left out; the bar ends at the folder that holds it.
    show("/home/anna/Documents/report.pdf");
    EXPECT_EQ(text(), first() + "Home" + sep() + "anna" + sep() + "Documents");
    EXPECT_EQ(bar->lastPath(), QStringLiteral("Home/anna/Documents"));

    // The root volume without a label is "Root"; a "/" in a label is no segment boundary.
    show("/etc/fstab");
    EXPECT_EQ(text(), first() + "Root" + sep() + "etc");
    show("/media/anna/USB/photos/beach.jpg");
    // The slash in the label is shown as U+2215, a similar sign, so the joined display path can
    // still be split at "/".
    EXPECT_EQ(text(), first() + QStringLiteral("Holiday\u22152023") + sep() + "photos");
    // A line break in a folder's name starts no line of its own.
    show("/home/anna/two\nlines/a.txt");
    EXPECT_EQ(text(), first() + "Home" + sep() + "anna" + sep() + QStringLiteral("two\uFFFDlines"));
    EXPECT_EQ(PathVC::numberOfLines(bar->textView), 1);

    struct Case {
        const char* path;
        Paths ancestors;
    };
    // The list starts at the mount point that holds the path. A mount point itself is reached from
    // the root volume, so "/media/anna/USB" starts at "/" and passes through "/media", while a
    // file below "/home" starts at "/home".
    for (const Case& c : {
             Case { "/home/anna/a.txt", { "/home", "/home/anna", "/home/anna/a.txt" } },
             Case { "/etc/fstab", { "/", "/etc", "/etc/fstab" } },
             Case { "/media/anna/USB", { "/", "/media", "/media/anna", "/media/anna/USB" } },
             Case { "/", { "/" } },
         })
        EXPECT_EQ(PathVC::allPathsFrom(c.path), c.ancestors) << c.path;

    // Every segment and its icon link to the segment's own folder, on its real mount point.
    show("/media/anna/USB/photos/beach.jpg");
    QStringList links;
    // The three positions lie in the first icon room, in the volume's name and on the last letter
    // of "photos".
    for (int at :
        { 2, static_cast<int>(first().size()) + 2, static_cast<int>(text().size()) - 1 }) {
        QTextCursor cursor(bar->textView->document());
        cursor.setPosition(at);
        // A cursor reports the format of the character before its position, so selecting from at
        // to at + 1 reads the character at that index.
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        links.append(cursor.charFormat().anchorHref());
    }
    EXPECT_EQ(
        links, (QStringList { "/media/anna/USB", "/media/anna/USB", "/media/anna/USB/photos" }));

    // A labelled root goes by its label, and still links to "/" itself.
    fileSystem->addVolume("/", { .name = "System", .fsType = "ext4" });
    show("/etc/fstab");
    EXPECT_EQ(text(), first() + "System" + sep() + "etc");
    QTextCursor root(bar->textView->document());
    // One past the start of the name, so that the format read is that of its first letter.
    root.setPosition(first().size() + 1);
    EXPECT_EQ(root.charFormat().anchorHref(), QStringLiteral("/"));
}

TEST_F(PathBar, TheIconRoomIsArialBlackOrTheSystemFamilyAtBlackWeight)
{
    const QFont prefix = bar->prefixFont();
    // The fonts installed decide which branch runs, so a single machine checks just one of the
    // two.
    if (QFontDatabase::families().contains(QStringLiteral("Arial Black"), Qt::CaseInsensitive)) {
        EXPECT_EQ(prefix.family(), QStringLiteral("Arial Black"));
    } else {
        EXPECT_EQ(prefix.family(), QApplication::font().family()) << "never an absent font";
        EXPECT_EQ(prefix.weight(), QFont::Black);
    }
    EXPECT_DOUBLE_EQ(prefix.pointSizeF(), bar->pathFont().pointSizeF());
}

TEST_F(PathBar, TheBootVolumeOfAVolumesFolderLayoutNamesThePath)
{
    platform::Services layout;
    // This layout's boot volume is "/Volumes/Data", so a path that names no volume is shown as
    // lying on Data.
    layout.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>("/Volumes/Data");
    platform::ScopedServices scoped(layout);
    show("/Users/shared/Documents/report.pdf");
    EXPECT_EQ(text(), first() + "Data" + sep() + "Users" + sep() + "shared" + sep() + "Documents");
    // Here the path already carries the volume, and the list starts at the volume, not at "/" or
    // "/Volumes".
    EXPECT_EQ(PathVC::allPathsFrom("/Volumes/Data/Users/shared/Documents/report.pdf"),
        (Paths { "/Volumes/Data", "/Volumes/Data/Users", "/Volumes/Data/Users/shared",
            "/Volumes/Data/Users/shared/Documents",
            "/Volumes/Data/Users/shared/Documents/report.pdf" }));
}

TEST_F(PathBar, WithoutABootVolumeThePathIsStillShownInFull)
{
    platform::Services layout;
    layout.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>(std::nullopt);
    platform::ScopedServices scoped(layout);
    show("/Users/shared/report.pdf");
    EXPECT_EQ(text(), first() + "Root" + sep() + "Users" + sep() + "shared");
    // One icon for each of Root, Users and shared.
    EXPECT_EQ(bar->textView->imageRects().size(), 3u);
}

TEST_F(PathBar, TheChangedSegmentIsFlaggedWithAFadingBubble)
{
    show("/home/anna/Documents/a.txt");
    ASSERT_TRUE(bubbleShown()) << "the first path after an empty bar flags its volume";
    EXPECT_EQ(bubble->stringValue(), QStringLiteral("Home"));
    EXPECT_DOUBLE_EQ(bubble->alphaValue(), 1.0);
    // The animation is checked before it is dereferenced; its length and end value tell how the
    // fade will go without waiting for it.
    ASSERT_TRUE(bar->bubbleAnimation);
    EXPECT_EQ(bar->bubbleAnimation->duration(), 2000);
    EXPECT_EQ(bar->bubbleAnimation->endValue().toDouble(), 0.0);
    const QRectF tag = *bar->textView->firstTagRect();
    // The bubble's geometry is in whole pixels, so the tag's rectangle is rounded outwards and
    // still covers the whole tag.
    EXPECT_EQ(bubble->geometry(), tag.toAlignedRect());
    // rectForRange answers in the viewport's coordinates and the tag in those of the central
    // widget, so the name's rectangle is moved before the two are compared. The 4 is the length of
    // "Home".
    EXPECT_TRUE(tag.contains(
        bar->textView->rectForRange(first().size(), 4)
            .translated(bar->textView->viewport()->mapTo(window.centralWidget(), QPoint()))))
        << "the bubble covers the volume's name";
    endFade();
    EXPECT_DOUBLE_EQ(bubble->alphaValue(), 0.0);

    // Into a subfolder: the new segment; to a sibling: the one that differs.
    show("/home/anna/Documents/Taxes/b.txt");
    EXPECT_EQ(bubble->stringValue(), QStringLiteral("Taxes"));
    // From Home/anna/Documents/Taxes to Home/anna/Music the first difference is the third segment,
    // so Music is flagged although the path became shorter.
    show("/home/anna/Music/c.mp3");
    EXPECT_EQ(bubble->stringValue(), QStringLiteral("Music"));
    EXPECT_TRUE(bubbleShown());
    endFade();

    // Up to an ancestor: nothing to flag.
    show("/home/anna/d.txt");
    EXPECT_EQ(text(), first() + "Home" + sep() + "anna");
    EXPECT_FALSE(bubbleShown());
    // The earlier highlight must go from the text as well, not just the bubble over it.
    EXPECT_EQ(bar->textView->firstTagRect(), std::nullopt);
}

TEST_F(PathBar, TheSameFolderChangesNothingAResizeLaysItOutAgainWithoutABubble)
{
    show("/home/anna/Documents/a.txt");
    endFade();
    // Taken after the first layout has fetched its icons; the same number after the resize means
    // that none was asked for again.
    const auto iconRequests = icons->fileRequests.size();
    QSignalSpy layouts(bar, &PathVC::textAreaResized);
    // Another file in the same folder: the bar's text would be the same, so no layout is done.
    show("/home/anna/Documents/b.txt");
    EXPECT_EQ(layouts.count(), 0) << "no new layout";
    EXPECT_FALSE(bubbleShown());

    // The same folder again, but a resize changes where lines break, so the flag forces a layout
    // that would otherwise be skipped.
    show("/home/anna/Documents/b.txt", true);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(text(), first() + "Home" + sep() + "anna" + sep() + "Documents");
    EXPECT_FALSE(bubbleShown());
    EXPECT_EQ(icons->fileRequests.size(), iconRequests) << "icons come from the bar's cache";

    // The same names on another volume are another folder.
    fileSystem->addVolume("/media/anna/USB", { .name = "Home", .fsType = "vfat" });
    // The text is now the same as before, letter for letter, while the folder is another. A bar
    // that compared the displayed names alone would keep the old links, which the check of the
    // first link would show.
    show("/media/anna/USB/anna/Documents/c.txt");
    EXPECT_EQ(text(), first() + "Home" + sep() + "anna" + sep() + "Documents");
    QTextCursor cursor(bar->textView->document());
    cursor.setPosition(first().size() + 1);
    EXPECT_EQ(cursor.charFormat().anchorHref(), QStringLiteral("/media/anna/USB"));
}

TEST_F(PathBar, APathTooWideWrapsBeforeTheSeparatorAndTheBarGrows)
{
    const std::string path = "/home/anna/Documents/Projects/Quarterly reports/"
                             "Drafts with long names/Final versions/x.txt";
    // build is called directly with a width, so the line breaks are tested without a window; at
    // 2000 the path fits on one line.
    const std::optional<PathVC::BuiltPath> wide
        = PathVC::build(path, false, 2000, {}, {}, bar->pathFont(), bar->prefixFont());
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::count(wide->lineBreakBefore.begin(), wide->lineBreakBefore.end(), true), 0);

    const std::optional<PathVC::BuiltPath> narrow
        = PathVC::build(path, false, 300, {}, {}, bar->pathFont(), bar->prefixFont());
    ASSERT_TRUE(narrow);
    // There is one flag per segment, telling whether a line break goes before it.
    ASSERT_EQ(narrow->lineBreakBefore.size(), narrow->segments.size());
    EXPECT_FALSE(narrow->lineBreakBefore.front()) << "never an empty first line";
    EXPECT_GT(std::count(narrow->lineBreakBefore.begin(), narrow->lineBreakBefore.end(), true), 0);

    show("/home/anna/a.txt");
    const int oneLine = bar->height();
    EXPECT_EQ(PathVC::numberOfLines(bar->textView), 1);
    // Less than half of the 700 the fixture starts with, so that the long path must wrap.
    window.resize(330, 300);
    QCoreApplication::sendPostedEvents();
    show(path, true);
    const int lines = PathVC::numberOfLines(bar->textView);
    EXPECT_GE(lines, 2);
    // Rounded up to whole pixels, as the bar's height is expected to be.
    const double lineHeight = std::ceil(QFontMetricsF(bar->pathFont()).lineSpacing());
    EXPECT_EQ(bar->height(), PathVC::heightForLines(lines, lineHeight));
    EXPECT_EQ(oneLine, PathVC::heightForLines(1, lineHeight));
    // Each break stands before a separator, never inside a name.
    const QStringList rows = text().split(QLatin1Char('\n'));
    // The plain text has a line end where the bar inserted a break. As many rows as lines means
    // that the view added no wraps of its own, which could fall inside a name.
    ASSERT_EQ(rows.size(), lines);
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].startsWith(sep())) << rows[i].toStdString();
}

// A path hundreds of folders deep: every segment in order, each with its icon and its link, the
// changed one flagged, the lines broken only before a separator.
TEST_F(PathBar, ALongPathShowsEverySegmentWithItsIconLinkAndFlag)
{
    // Shown first so that Home and anna already match, which makes folder0, the third segment, the
    // one to be flagged.
    show("/home/anna/a.txt");
    endFade();
    std::string folder = "/home/anna";
    QStringList names { "Home", "anna" };
    std::vector<std::string> folders { "/home", "/home/anna" };
    // With Home and anna this gives 302 segments; names and folders grow together, so the same
    // index gives a segment's text and its link.
    for (int i = 0; i < 300; ++i) {
        names.append(QStringLiteral("folder%1").arg(i));
        folder += "/folder" + std::to_string(i);
        folders.push_back(folder);
    }
    show(folder + "/x.txt");

    // The runs of the text: [line break] icon room, name; for every segment.
    struct Run {
        QString text;
        QString link;
        bool image;
        bool flagged;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;
    // A fragment is a stretch of text with one format, so the icon room, the name and a line break
    // each come out as a run of their own.
    for (QTextBlock block = bar->textView->document()->begin(); block.isValid();
         block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            runs.push_back({ fragment.fragment().text(), format.anchorHref(),
                format.property(TaggedTextView::ImageKey).canConvert<QImage>(),
                format.hasProperty(TaggedTextView::HiliteKey) });
        }
    }
    std::vector<Run> expected;
    int breaks = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString link = QString::fromStdString(folders[static_cast<std::size_t>(i)]);
        const std::size_t at = expected.size();
        // Where the lines break depends on the fonts, so a break is accepted where the bar put it,
        // but only between two segments. A break elsewhere shifts the runs against the expected
        // ones and fails.
        if (i > 0 && at < runs.size() && runs[at].text == QString(QChar::LineSeparator)) {
            ++breaks;
            expected.push_back({ QString(QChar::LineSeparator), {}, false, false });
        }
        expected.push_back({ i == 0 ? first() : sep(), link, true, false });
        // Index 2 is folder0, the first segment that was not in the path shown before.
        expected.push_back({ names[i], link, false, i == 2 });
    }
    EXPECT_EQ(runs.size(), expected.size());
    // The sizes were compared without stopping the test, so the loop keeps to the shorter list and
    // still names the runs that differ.
    for (std::size_t i = 0; i < std::min(runs.size(), expected.size()); ++i)
        EXPECT_TRUE(runs[i] == expected[i])
            << "run " << i << ": " << runs[i].text.toStdString() << " where "
            << expected[i].text.toStdString() << " was due";
    EXPECT_GT(breaks, 10) << "a path this long takes many lines";
    // Each break starts one more line, so a wrap added by the view itself would make the numbers
    // differ.
    EXPECT_EQ(PathVC::numberOfLines(bar->textView), breaks + 1);
    EXPECT_EQ(bubble->stringValue(), QStringLiteral("folder0"));
    EXPECT_EQ(bar->lastPath(), names.join(QLatin1Char('/')));
}

TEST_F(PathBar, EmptyingTheBarDropsWhatWasStillBeingLaidOut)
{
    show("/home/anna/a.txt");
    ASSERT_TRUE(bubbleShown());
    // A new search empties the bar while the last selection is on its way.
    bar->update(node("/home/anna/Documents/b.txt"), false);
    // The layout for b.txt may be running or finished but not yet delivered; its result must be
    // dropped, or it would fill the bar again after this call.
    bar->update(nullptr, false);
    settle();
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(bar->lastPath(), QString());
    EXPECT_FALSE(bubbleShown()) << "no bubble fades over an empty bar";

    show("/etc/fstab");
    EXPECT_EQ(text(), first() + "Root" + sep() + "etc");

    // Selections and clearings faster than the layouts run: the last one shows, nothing older.
    for (int i = 0; i < 100; ++i) {
        // The last clearing comes at i = 98, which is 7 * 14, and i = 99 follows it, so f99 must
        // be the folder left in the bar.
        bar->update(node("/home/anna/f" + std::to_string(i) + "/x.txt"), false);
        if (i % 7 == 0)
            bar->update(nullptr, false);
    }
    settle();
    EXPECT_EQ(text(), first() + "Home" + sep() + "anna" + sep() + "f99");
    EXPECT_EQ(bar->lastPath(), QStringLiteral("Home/anna/f99"));
}

TEST_F(PathBar, ClicksOpenTheSegmentsFolderAndSelectNothing)
{
    show("/home/anna/Documents/a.txt");
    TaggedTextView* view = bar->textView;
    // The name starts after the first prefix, the 4 letters of "Home" and one separator, and is
    // itself 4 letters long.
    const QRectF anna = view->rectForRange(first().size() + 4 + sep().size(), 4);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, anna.center().toPoint());
    // The icon before a segment is part of its link.
    const QRectF icon = view->imageRects().at(2);
    // Icon 2 is the third one, the icon of Documents, so the click must open that folder.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, icon.center().toPoint());
    EXPECT_EQ(desktop->openedUrls,
        (QList<QUrl> {
            QUrl::fromLocalFile("/home/anna"), QUrl::fromLocalFile("/home/anna/Documents") }));

    // A drag over the text selects nothing; a right click opens no menu.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(2, 5));
    // The drag runs across nearly the whole width at one height, so text that could be selected
    // would be.
    QTest::mouseMove(view->viewport(), QPoint(view->viewport()->width() - 2, 5));
    QTest::mouseRelease(
        view->viewport(), Qt::LeftButton, {}, QPoint(view->viewport()->width() - 2, 5));
    EXPECT_FALSE(view->textCursor().hasSelection());
    const QPoint at = anna.center().toPoint();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &menu);
    // An accepted event is not passed on to the parent widget, which might open a menu of its own.
    EXPECT_TRUE(menu.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Still the two folders from the clicks above: neither the drag nor the right click opened
    // another.
    EXPECT_EQ(desktop->openedUrls.size(), 2);
}

TEST(TaggedText, ImagesSitAtTheirOffsetsAndTagsReportTheLastRun)
{
    QMainWindow window;
    auto* view = new TaggedTextView;
    window.setCentralWidget(view);
    window.resize(500, 100);
    window.show();
    EXPECT_EQ(view->firstTagRect(), std::nullopt);
    EXPECT_TRUE(view->imageRects().empty());

    QImage image(14, 14, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QTextCursor cursor(view->document());
    QTextCharFormat withImage;
    withImage.setProperty(TaggedTextView::ImageKey, image);
    // The key is present but holds a string, to show that the value's type counts and not just the
    // property.
    QTextCharFormat notAnImage;
    notAnImage.setProperty(TaggedTextView::ImageKey, QStringLiteral("image"));
    QTextCharFormat tagged;
    tagged.setProperty(TaggedTextView::HiliteKey, 1);
    cursor.insertText(PathVC::firstPrefix, withImage);
    cursor.insertText(QStringLiteral("one"), tagged);
    cursor.insertText(PathVC::separator, notAnImage);
    // An empty format is passed on purpose; without it the text would take over the format of the
    // run before.
    cursor.insertText(QStringLiteral("two"), QTextCharFormat());
    cursor.insertText(PathVC::separator, withImage);
    cursor.insertText(QStringLiteral("three"), tagged);

    const std::vector<QRectF> images = view->imageRects();
    ASSERT_EQ(images.size(), 2u) << "a value that is no image draws nothing";
    // Where the last separator starts: after the first prefix, the 3 letters of "one", a separator
    // and the 3 letters of "two".
    const int secondRun
        = static_cast<int>(PathVC::firstPrefix.size() + 3 + PathVC::separator.size() + 3);
    // The first image has an offset of its own; the later one uses imageOffset, each counted from
    // the left edge of its run.
    EXPECT_DOUBLE_EQ(
        images[0].x(), view->rectForRange(0, 7).x() + TaggedTextView::firstImageOffset);
    EXPECT_DOUBLE_EQ(images[1].x(),
        view->rectForRange(secondRun, PathVC::separator.size()).x() + TaggedTextView::imageOffset);
    EXPECT_EQ(images[1].size(), QSizeF(14, 14));

    // The last highlighted run wins, a little larger than its text, in the window's content.
    const QRectF three = view->rectForRange(secondRun + PathVC::separator.size(), 5);
    const std::optional<QRectF> tag = view->firstTagRect();
    ASSERT_TRUE(tag);
    // The tag is given in the coordinates of the window's content, so the text's rectangle is
    // moved there before the comparison.
    const QPointF origin = view->viewport()->mapTo(window.centralWidget(), QPoint());
    EXPECT_TRUE(tag->contains(three.translated(origin)));
    // The tag may be larger than the text, but by less than 10 pixels in width; a tag that also
    // covered "one" would be much wider.
    EXPECT_LT(tag->width(), three.width() + 10);

    // Drawn: the first image in its place, whatever part of the view is exposed.
    const QImage drawn = view->viewport()->grab(QRect(0, 0, 40, 40)).toImage();
    const QPoint inside = images[0].center().toPoint();
    // Only a 40 by 40 corner was painted, and the image must still appear at the place imageRects
    // gives.
    EXPECT_EQ(drawn.pixelColor(inside), QColor(Qt::red));
}

TEST(Bubble, FillsAndOutlinesItsWholeBoundsInTheSelectionColour)
{
    BubbleView bubble;
    QPalette palette = bubble.palette();
    palette.setColor(QPalette::Highlight, QColor(200, 100, 40));
    // A pair that reads: the fill is the selection colour as it stands.
    palette.setColor(QPalette::HighlightedText, Qt::black);
    bubble.setPalette(palette);
    // Each colour channel may be off by one from rounding or blending; alpha must match exactly.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
            && std::abs(a.blue() - b.blue()) <= 1 && a.alpha() == b.alpha();
    };
    // Three quarters of each channel: 200, 100 and 40 become 150, 75 and 30.
    EXPECT_TRUE(near(bubble.tagBorderColor(), QColor(150, 75, 30)))
        << "a quarter of the way to black";

    auto render = [&](QSize size) {
        bubble.resize(size);
        // An image of size 0 has no pixel to read, so the empty bubble is drawn into one of at
        // least 1 by 1.
        QImage image(
            QSize(std::max(size.width(), 1), std::max(size.height(), 1)), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaves out the window background, so pixels the bubble does not paint stay transparent
        // and the alpha checks mean something.
        bubble.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage empty = render(QSize(0, 0));
    EXPECT_EQ(empty.pixelColor(0, 0).alpha(), 0) << "an empty bubble draws nothing";

    const QImage drawn = render(QSize(60, 20));
    // The centre shows the fill, and the middle of the top row below it the border, so the outline
    // lies on the outermost pixels.
    EXPECT_EQ(drawn.pixelColor(30, 10), QColor(200, 100, 40));
    EXPECT_TRUE(near(drawn.pixelColor(30, 0), QColor(150, 75, 30)));
    EXPECT_LT(drawn.pixelColor(0, 0).alpha(), 128) << "rounded corners";

    bubble.setAlphaValue(0.0);
    // With alpha at zero even the centre, which was filled before, stays transparent.
    EXPECT_EQ(render(QSize(60, 20)).pixelColor(30, 10).alpha(), 0);
}

TEST(Bubble, ItsTextReadsInTheLightAndTheDarkPalette)
{
    for (const auto& [name, palette] : { std::pair { "light", testsupport::lightPalette() },
             std::pair { "dark", testsupport::darkPalette() } }) {
        SCOPED_TRACE(name);
        BubbleView bubble;
        bubble.setPalette(palette);
        const QColor fill = bubble.tagBackGroundColor();
        EXPECT_EQ(bubble.textColor(), palette.color(QPalette::HighlightedText));
        // The text keeps the palette's colour, so where the palette's own pair is too weak it is
        // the fill that has to change.
        EXPECT_GE(ReadableColor::contrast(bubble.textColor(), fill), ReadableColor::minimumContrast)
            << qPrintable(bubble.textColor().name()) << " on " << qPrintable(fill.name());
        // Still the selection's colour, only darker or lighter.
        EXPECT_NEAR(fill.hslHue(), palette.color(QPalette::Highlight).hslHue(), 3);

        bubble.setStringValue(QStringLiteral("Root"));
        bubble.resize(80, 22);
        QImage drawn(bubble.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        bubble.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // Left of the text and halfway down the height of 22, so it shows the fill without border
        // or letters.
        EXPECT_EQ(drawn.pixelColor(6, 11).name(), fill.name()) << "the fill beside the text";
        bool textDrawn = false;
        // Edges of letters are blended with the fill, so the test looks for at least one pixel
        // with exactly the text colour in the middle columns.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 20; x < 60; ++x)
                textDrawn = textDrawn || drawn.pixel(x, y) == bubble.textColor().rgb();
        EXPECT_TRUE(textDrawn);
    }
}
