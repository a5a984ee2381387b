/*
 * Holds the preference panes as tabs that are found by the object name of each pane. Panes are
 * added first with addPane(); viewDidLoad() then gives the ignored tab its composed icon. Lookups
 * read the object names afresh each time, so a pane needs its name before anyone searches for it.
 */
#include "Dragnet/app/PreferencesTabController.h"

#include "Dragnet/results/ImageExtensions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QTabBar>

namespace trawler {

PreferencesTabController::PreferencesTabController(QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("PreferencesTabController"));
    setDocumentMode(false);
    setIconSize(QSize(24, 24));
    // Four tabs: all of them fit, so the window is never made narrower than their titles.
    tabBar()->setUsesScrollButtons(false);
    tabBar()->setElideMode(Qt::ElideNone);
}

void PreferencesTabController::addPane(QWidget* pane, const QString& title, const QString& iconName)
{
    addTab(pane, QIcon::fromTheme(iconName), title);
}

void PreferencesTabController::viewDidLoad()
{
    // Only tabs already added are visited, so a pane added later keeps its theme icon.
    for (int index = 0; index < count(); ++index) {
        if (identifier(index) == ignoredTabIdentifier)
            setTabIcon(index, ignoredTabIcon());
    }
}

QIcon PreferencesTabController::ignoredTabIcon()
{
    constexpr int side = 64;
    const QIcon folder = QIcon::fromTheme(QStringLiteral("folder"));
    if (folder.isNull())
        return {};
    const QImage image = folder.pixmap(side, side).toImage();
    if (image.isNull())
        return {};
    const QString lock = QString::fromUcs4(U"\U0001F512");
    const QFontMetrics metrics(QApplication::font());
    // The lock is drawn as a character only if the application font contains it, as a missing
    // glyph would show up as an empty box.
    if (metrics.inFontUcs4(U'\U0001F512'))
        return QIcon(QPixmap::fromImage(badge(image, lock, BadgeLocation::bottomRight)));
    // Without a font that has the lock character, the theme's lock stands in for it.
    const QIcon lockIcon = QIcon::fromTheme(
        QStringLiteral("changes-prevent"), QIcon::fromTheme(QStringLiteral("system-lock-screen")));
    QImage badged = image;
    if (!lockIcon.isNull()) {
        // The painter lives in this inner block so that it has finished before the image is
        // converted. With side 64 the lock is 32 pixels wide and starts at (32, 32), filling the
        // bottom-right quarter. Without a lock icon the plain folder is returned.
        QPainter painter(&badged);
        const int lockSide = side / 2;
        painter.drawPixmap(side - lockSide, side - lockSide, lockIcon.pixmap(lockSide, lockSide));
    }
    return QIcon(QPixmap::fromImage(badged));
}

QString PreferencesTabController::identifier(int index) const
{
    // An index out of range, such as -1 when there are no tabs, gives a null widget and so an
    // empty identifier.
    const QWidget* pane = widget(index);
    return pane ? pane->objectName() : QString();
}

// Hides QTabWidget's indexOf(), which takes a widget, for callers of this class. If two panes
// share a name, the first one is found.
int PreferencesTabController::indexOf(const QString& identifier) const
{
    for (int index = 0; index < count(); ++index) {
        // The parameter has the same name as the method, hence `this->`.
        if (this->identifier(index) == identifier)
            return index;
    }
    return -1;
}

bool PreferencesTabController::selectTab(const QString& identifier)
{
    const int index = indexOf(identifier);
    // An unknown identifier leaves the current tab as it is.
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

} // namespace trawler
