include(CheckLinkerFlag)

# lld links the large test programs several times faster than the default linker; it is used when
# the compiler accepts it (scripts/deps installs it).
option(BRISOLA_USE_LLD "Link with lld when the compiler accepts it" ON)
if(BRISOLA_USE_LLD)
    check_linker_flag(CXX "-fuse-ld=lld" BRISOLA_HAVE_LLD)
    if(BRISOLA_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Our own code builds clean with these, and a warning fails the build; outside headers come in as
# system includes.
function(brisola_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A static library for one area: brisola_area(chart SOURCES ... LIBS ...)
# Defines the target brisola_<area> with src/ on its include path (so code includes "chart/X.h").
function(brisola_area area)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(brisola_${area} STATIC ${ARG_SOURCES})
    target_include_directories(brisola_${area} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(brisola_${area} PUBLIC ${ARG_LIBS})
    target_compile_definitions(brisola_${area} PUBLIC
        BRISOLA_INSTALL_RESOURCES_SUBDIR="${BRISOLA_INSTALL_RESOURCES_SUBDIR}")
    brisola_warnings(brisola_${area})
endfunction()

# Environment shared by every test: no test may touch the real user folders or a real display
# unless it asks for one (XVFB), and the web engine may run as root in CI.
set(BRISOLA_TEST_ENV
    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
    "QT_QUICK_BACKEND=software"
    "BRISOLA_RESOURCES=${BRISOLA_SOURCE_RESOURCES_DIR}"
    "BRISOLA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")

# The environment of one test program: the shared one, and the X display scripts/test provides
# (xvfb) or the offscreen platform.
function(brisola_test_env out xvfb)
    set(env ${BRISOLA_TEST_ENV})
    if(xvfb)
        list(APPEND env "QT_QPA_PLATFORM=xcb")
    else()
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set(${out} ${env} PARENT_SCOPE)
endfunction()

# A GoogleTest executable: brisola_add_gtest(NAME n SOURCES ... LIBS ... [GUI] [XVFB] [KEYRING]
#   [TIMEOUT seconds])
#   GUI   the test main creates a QGuiApplication (fonts, images) on the offscreen platform
#   XVFB  the tests need a real X display (web engine, video); scripts/test provides one
#   KEYRING  the tests run on a private session bus with an unlocked keyring in a temporary home
#   TIMEOUT  seconds the longest single test may take (default 120); a whole program gets at least
#         900 seconds
function(brisola_add_gtest)
    cmake_parse_arguments(ARG "GUI;XVFB;KEYRING" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    if(ARG_GUI OR ARG_XVFB)
        target_link_libraries(${ARG_NAME} PRIVATE brisola_test_main_gui)
    else()
        target_link_libraries(${ARG_NAME} PRIVATE brisola_test_main)
    endif()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
    brisola_warnings(${ARG_NAME})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    brisola_test_env(env "${ARG_XVFB}")
    if(ARG_XVFB)
        list(APPEND env "BRISOLA_TEST_NEEDS_DISPLAY=1")
    endif()
    # The tests' waits for work the product does not bound last at most this long.
    list(APPEND env "BRISOLA_TEST_TIME_LIMIT=${ARG_TIMEOUT}")
    # The environment goes in through env(1), which then runs the keyring wrapper or the program.
    set(launcher /usr/bin/env ${env})
    if(ARG_KEYRING)
        list(APPEND launcher "${PROJECT_SOURCE_DIR}/tests/support/run-with-keyring.sh")
    endif()
    # One CTest entry for the whole program: every test as a process of its own cost a process
    # start (and a web engine) per test, several times the tests' own time.
    add_test(NAME ${ARG_NAME} COMMAND ${launcher} $<TARGET_FILE:${ARG_NAME}>)
    # Room for a slow, busy machine: the longest programs take under a minute on a quiet one.
    # Programs whose single tests are long start first, so they do not end a parallel run alone.
    set(program_timeout 900)
    if(ARG_TIMEOUT GREATER program_timeout)
        set(program_timeout ${ARG_TIMEOUT})
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${program_timeout} COST ${ARG_TIMEOUT})
endfunction()

# A Qt Quick Test target over the tst_*.qml files in DIR:
#   brisola_add_qml_test(NAME n DIR dir [IMPORT_PATHS ...] [LIBS ...] [XVFB])
# LIBS are linked so their QML modules (and plugins) are available to the tests.
function(brisola_add_qml_test)
    cmake_parse_arguments(ARG "XVFB" "NAME;DIR" "IMPORT_PATHS;LIBS;QML_PLUGINS" ${ARGN})
    # Static QML modules must have their plugins imported into the test program by class name.
    set(imports "#include <QtQml/qqmlextensionplugin.h>\n")
    foreach(plugin IN LISTS ARG_QML_PLUGINS)
        string(APPEND imports "Q_IMPORT_QML_PLUGIN(${plugin})\n")
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_plugins/QmlTestPlugins.h" CONTENT "${imports}")
    add_executable(${ARG_NAME} "${PROJECT_SOURCE_DIR}/tests/support/QmlTestMain.cpp")
    target_include_directories(${ARG_NAME} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_plugins")
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::QuickTest Qt6::Quick Qt6::Qml brisola_test_support ${ARG_LIBS})
    brisola_warnings(${ARG_NAME})
    brisola_test_env(env "${ARG_XVFB}")
    set(args -input "${ARG_DIR}" -import "${QT_QML_OUTPUT_DIRECTORY}")
    foreach(p IN LISTS ARG_IMPORT_PATHS)
        list(APPEND args -import "${p}")
    endforeach()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} ${args})
    set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 180)
endfunction()

# A bench program: brisola_add_benchmark(NAME n SOURCES ... LIBS ... [XVFB])
#   XVFB  its quick run needs a real X display (web engine); scripts/test provides one
# Benchmarks are not tests; scripts/bench runs them for their figures. The tests only start each
# once in its quick run (`n --quick`: everything built, each path run once on the smallest input),
# as the CTest entry n_quick, so that a bench that can no longer run fails the tests.
function(brisola_add_benchmark)
    cmake_parse_arguments(ARG "XVFB" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/bench")
    target_link_libraries(${ARG_NAME} PRIVATE benchmark::benchmark ${ARG_LIBS})
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    brisola_warnings(${ARG_NAME})
    brisola_test_env(env "${ARG_XVFB}")
    add_test(NAME ${ARG_NAME}_quick COMMAND /usr/bin/env ${env} $<TARGET_FILE:${ARG_NAME}> --quick)
    set_tests_properties(${ARG_NAME}_quick PROPERTIES TIMEOUT 180)
endfunction()

# Every program (executable target) defined in `dir` and the folders below it, for what the build
# places beside each program.
function(brisola_executables_under dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    set(result)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND result ${target})
        endif()
    endforeach()
    foreach(sub IN LISTS subdirs)
        brisola_executables_under("${sub}" more)
        list(APPEND result ${more})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The folder a program is built into.
function(brisola_program_dir target out)
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT dir)
        get_target_property(dir ${target} BINARY_DIR)
    endif()
    set(${out} "${dir}" PARENT_SCOPE)
endfunction()
