#pragma once

#include <QString>

namespace platform::paths {

// The XDG base folders ($XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME, with their defaults
// below $HOME), read from the environment on every call so tests can point them elsewhere.
QString homeDirectory();
QString configHome();
QString cacheHome();
QString dataHome();

// The application's own folders below them ("com.bluepine.Trawler"); not created here.
QString appConfigDirectory(const QString& domain = QStringLiteral(TRAWLER_BUNDLE_ID));
QString appCacheDirectory();
QString appDataDirectory();

} // namespace platform::paths
