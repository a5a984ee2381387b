#pragma once

#include <QString>
#include <QStringList>

namespace platform::paths {

// The XDG base folders ($XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME, with their defaults
// below $HOME), read from the environment on every call so tests can point them elsewhere.
QString homeDirectory();
QString configHome();
QString cacheHome();
QString dataHome();
// $XDG_CONFIG_DIRS in order of preference (default /etc/xdg), relative entries left out.
QStringList configDirectories();

// The folder of the running program (empty when it cannot be read); no application object
// needed.
QString executableDirectory();

// The application's own folders below them ("com.bluepine.Trawler"); not created here.
QString appConfigDirectory(const QString& domain = QStringLiteral(TRAWLER_BUNDLE_ID));
QString appCacheDirectory();
QString appDataDirectory();

} // namespace platform::paths
