# Compiler options shared by every target of the project.
add_library(trawler_options INTERFACE)
target_compile_options(trawler_options INTERFACE -Wall -Wextra -Wpedantic)
# The largest settings file read, in bytes (64 MiB, far above any real one): one limit for
# Trawler and its agent, which read the same file, so neither uses settings the other ignores.
target_compile_definitions(trawler_options INTERFACE
    QT_NO_KEYWORDS
    TRAWLER_BUNDLE_ID="com.bluepine.Trawler"
    TRAWLER_HELPER_BUNDLE_ID="com.bluepine.TrawlerHelper"
    TRAWLER_LARGEST_SETTINGS_FILE=67108864)

if(TRAWLER_SANITIZE)
    target_compile_options(trawler_options INTERFACE -fsanitize=${TRAWLER_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(trawler_options INTERFACE -fsanitize=${TRAWLER_SANITIZE})
    # Undefined behaviour ends the process where it happens, so the test that meets it fails
    # rather than printing a line nobody reads.
    if(TRAWLER_SANITIZE MATCHES "undefined")
        target_compile_options(trawler_options INTERFACE -fno-sanitize-recover=undefined)
        target_link_options(trawler_options INTERFACE -fno-sanitize-recover=undefined)
    endif()
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM} CACHE STRING "" FORCE)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM} CACHE STRING "" FORCE)
endif()
