# The application folder. It is laid out like an application bundle, because the agent finds
# Trawler only by its own place in it (three folders up is the application, two folders up its
# information file):
#   Trawler.app/Trawler                                              the application
#   Trawler.app/Contents/Info.json                                   its information file
#   Trawler.app/Contents/Resources/TrawlerHelper.app/TrawlerHelper   the agent
set(TRAWLER_APP_DIR ${CMAKE_BINARY_DIR}/Trawler.app)
set(TRAWLER_HELPER_APP_DIR ${TRAWLER_APP_DIR}/Contents/Resources/TrawlerHelper.app)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.json.in ${TRAWLER_APP_DIR}/Contents/Info.json @ONLY)
