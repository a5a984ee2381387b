# trawler_add_library(<target> [SHARED] [FLAT] DIR <folder> [DEPS <targets...>])
# Every .cpp below <folder> (only in <folder> itself with FLAT) is a source of the library; the project root is the include root,
# so code includes "Platform/dispatch/SerialQueue.h", "Dragnet/core/Logger.h" and so on.
function(trawler_add_library target)
    cmake_parse_arguments(A "SHARED;FLAT" "DIR" "DEPS" ${ARGN})
    if(A_FLAT)
        set(glob GLOB)
    else()
        set(glob GLOB_RECURSE)
    endif()
    file(${glob} sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${A_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${A_DIR}/*.h)
    file(${glob} cpp_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_DIR}/*.cpp)
    if(NOT cpp_sources)
        # A folder whose code has not landed yet, or that holds only headers: an interface
        # target that still carries its deps.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
        target_link_libraries(${target} INTERFACE trawler_options ${A_DEPS})
        return()
    elseif(A_SHARED)
        add_library(${target} SHARED ${sources})
    else()
        add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC trawler_options ${A_DEPS})
endfunction()

# trawler_add_tests([WIDGETS] [PRIVATE_BUS] DIR <folder> DEPS <targets...>)
# One test executable per .cpp file in <folder> (named test_<folder>_<file>), linked with the
# shared test main and fakes of tests/support, and registered with ctest. WIDGETS gives the tests
# a QApplication main and QtTest. PRIVATE_BUS runs each test on a session bus of its own, for
# tests that own well-known bus names (parallel tests would otherwise meet on one bus).
find_program(DBUS_RUN_SESSION dbus-run-session)
function(trawler_add_tests)
    # PRIVATE_BUS: every test of the folder on a session bus of its own; OWN_BUS names the test
    # files (without extension) that need one when the rest share the run's bus.
    cmake_parse_arguments(A "WIDGETS;PRIVATE_BUS" "DIR" "DEPS;OWN_BUS" ${ARGN})
    if(A_WIDGETS)
        set(main trawler_widget_test_main)
        set(extra Qt6::Widgets Qt6::Test)
    else()
        set(main trawler_test_main)
        set(extra)
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
    foreach(source ${sources})
        get_filename_component(base ${source} NAME_WE)
        set(target test_${A_DIR}_${base})
        # A test file that brings its own main gets no shared one.
        file(STRINGS ${source} main_lines REGEX "^int main\\(")
        if(main_lines)
            add_executable(${target} ${source})
        else()
            add_executable(${target} ${source} $<TARGET_OBJECTS:${main}>)
        endif()
        # moc only for test files that declare QObjects: it saves two build steps per test.
        file(STRINGS ${source} qobject_lines REGEX "Q_OBJECT")
        if(NOT qobject_lines)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        endif()
        target_link_libraries(${target} PRIVATE trawler_test_support ${A_DEPS} ${extra}
            GTest::gtest GTest::gmock)
        if(DBUS_RUN_SESSION AND (A_PRIVATE_BUS OR base IN_LIST A_OWN_BUS))
            set_target_properties(${target} PROPERTIES
                CROSSCOMPILING_EMULATOR "${DBUS_RUN_SESSION};--")
        endif()
        gtest_discover_tests(${target}
            DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT 300 LABELS ${A_DIR})
    endforeach()
endfunction()

# trawler_add_bench(<target> SOURCES <files...> DEPS <targets...>)
function(trawler_add_bench target)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
