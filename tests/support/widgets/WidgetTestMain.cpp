// The main of the widget tests: a QApplication on the offscreen platform, XDG folders in a
// temporary place, and an icon theme that exists without a desktop (offscreen has none).
#include "TestEnvironment.h"

#include <QApplication>
#include <QIcon>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!testsupport::prepareTestEnvironment(home))
        return 2;
    QApplication app(argc, argv);
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::finishTestRun(RUN_ALL_TESTS());
}
