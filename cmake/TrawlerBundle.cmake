# The application folder. It is laid out like an application bundle, because the agent finds
# Trawler only by its own place in it (three folders up is the application, two folders up its
# information file):
#   Trawler.app/Trawler                                              the application
#   Trawler.app/Contents/Info.json                                   its information file
#   Trawler.app/Contents/Resources/TrawlerHelper.app/TrawlerHelper   the agent
#
# The version users see. A "b" in it marks a beta, an "a" an alpha (e.g. 0.2b1, 0.2a3): such a
# build logs, shows the Debug menu and says ALPHA or BETA in its window titles.
set(TRAWLER_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "The version users see")
# The product's web page (Help > Trawler Website); empty: the item is disabled.
set(TRAWLER_SITE_URL "" CACHE STRING "The product's web page")
configure_file(${CMAKE_CURRENT_LIST_DIR}/TrawlerVersion.h.in
    ${CMAKE_BINARY_DIR}/generated/TrawlerVersion.h @ONLY)
set(TRAWLER_APP_DIR ${CMAKE_BINARY_DIR}/Trawler.app)
set(TRAWLER_HELPER_APP_DIR ${TRAWLER_APP_DIR}/Contents/Resources/TrawlerHelper.app)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.json.in ${TRAWLER_APP_DIR}/Contents/Info.json @ONLY)
