#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QListWidget;
class QSplitter;
class QTextBrowser;
class QWidget;

namespace trawler {

// The help window: the pages of the help folder listed by title on the left, the chosen page on
// the right. There is at most one; `show()` brings it up (the main menu's help command), and
// closing it lets it go, so the next `show()` reads the pages again. GUI thread only.
//
// A page is an HTML file named after its title and its place: "Basics.2.html" is the second
// page, titled "Basics". Pages without a number come after the numbered ones.
class HelpWindow : public QObject {
    Q_OBJECT
public:
    ~HelpWindow() override;

    // Makes the help window when there is none, then brings it to the front, active.
    static HelpWindow* show();
    // The open help window, if any.
    static HelpWindow* shared();

    // The folder of the pages: the compiled-in ":/HelpFiles" (tests point it elsewhere).
    static QString helpFilesFolder;

    // The place of a page among the others: the number between its title and its extension,
    // 1000 when there is none.
    static long long pageOrderKey(const QString& fileName);
    // The title of a page: its name without its extension and without its number.
    static QString pageTitle(const QString& fileName);
    // The pages in the order they are listed: by number, then by file name.
    static QStringList sortedPages(QStringList fileNames);

    // The range in which the divider between the list and the page may lie.
    static constexpr int minimumListWidth = 200;
    static constexpr int maximumListWidth = 300;

    QWidget* window() const { return window_.get(); }
    QListWidget* tableView = nullptr;
    QTextBrowser* textView = nullptr;
    QSplitter* splitView = nullptr;
    // The page files, in list order.
    QStringList helpFiles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpWindow();
    void windowDidLoad();
    void windowWillClose();
    void showSelectedHelpFile();

    std::unique_ptr<QWidget> window_;
};

} // namespace trawler
