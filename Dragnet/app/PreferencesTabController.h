#pragma once

#include <QLatin1String>
#include <QTabWidget>

namespace trawler {

// The tabs of the preference window, one per pane. A tab is known by its identifier, the object
// name of its pane ("general", "rememberedFolders", "ignored", "columns"), so that others can
// open the window on a given tab.
class PreferencesTabController : public QTabWidget {
    Q_OBJECT
public:
    static constexpr QLatin1String ignoredTabIdentifier { "ignored" };

    explicit PreferencesTabController(QWidget* parent = nullptr);

    // Adds a pane under its identifier; the icon is the theme's icon of that name.
    void addPane(QWidget* pane, const QString& title, const QString& iconName);
    // Gives the "ignored" tab its image, once the panes are in.
    void viewDidLoad();

    QString identifier(int index) const;
    // The index of the tab with this identifier, or -1.
    int indexOf(const QString& identifier) const;
    // Makes the tab current; false when there is no such tab.
    bool selectTab(const QString& identifier);
    QString currentIdentifier() const { return identifier(currentIndex()); }

    // The folder image with a lock in its bottom-right corner; null without a folder image.
    static QIcon ignoredTabIcon();
};

} // namespace trawler
