# The suites that do not depend on Linux, cross-built for Windows and run
# under wine (windows/wine-run.sh) on the X server that ./test's Windows stage
# starts. Qt's windows platform draws them: the static Qt has no offscreen
# one, which would need FreeType. One at a time, as they share one wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine-run.sh)
set(RAFFLE_WINE_ENV
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
    # A Chinese Windows: ANSI code page 936.
    "LC_ALL=zh_CN.UTF-8")

function(raffle_windows_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${RAFFLE_WINE_ENV}" TIMEOUT ${T_TIMEOUT} RUN_SERIAL TRUE LABELS windows)
endfunction()

raffle_windows_test(tst_intconv SOURCES tst_intconv.cpp LIBS raffle_platform_core TIMEOUT 120)
raffle_windows_test(tst_linebox SOURCES tst_linebox.cpp LIBS raffle_platform_widgets TIMEOUT 300)
raffle_windows_test(tst_painting SOURCES tst_painting.cpp LIBS raffle_platform_widgets TIMEOUT 120)
raffle_windows_test(tst_textfile SOURCES tst_textfile.cpp LIBS raffle_platform_core TIMEOUT 300)
# Without LibreOffice: its answers are checked in the Linux suite.
raffle_windows_test(tst_numberformat SOURCES tst_numberformat.cpp LIBS raffle_platform_core TIMEOUT 120)
# Read back by the program's own import only: openpyxl and LibreOffice read it
# in the Linux suite.
raffle_windows_test(tst_resultsworkbook SOURCES tst_resultsworkbook.cpp LIBS raffle_draw TIMEOUT 300)
raffle_windows_test(tst_draw SOURCES tst_draw.cpp modalwatch.h LIBS raffle_gui TIMEOUT 400)
raffle_windows_test(tst_drawsession SOURCES tst_drawsession.cpp LIBS raffle_draw TIMEOUT 240)
raffle_windows_test(tst_window SOURCES tst_window.cpp modalwatch.h LIBS raffle_gui TIMEOUT 300)
raffle_windows_test(tst_lists SOURCES tst_lists.cpp modalwatch.h workbooks.h LIBS raffle_gui TIMEOUT 600)
# Wine shows the Unix root as drive Z:.
target_compile_definitions(tst_lists PRIVATE FIXTURES="Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
raffle_windows_test(tst_journal SOURCES tst_journal.cpp modalwatch.h LIBS raffle_gui TIMEOUT 300)
target_compile_definitions(tst_journal PRIVATE FIXTURES="Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

add_test(NAME windows_no_thread_locals
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/no-thread-locals.sh ${CMAKE_NM}
        $<TARGET_FILE:raffle_app_core> $<TARGET_FILE:raffle_startup> $<TARGET_FILE:raffle_icon>
        $<TARGET_FILE:raffle_gui> $<TARGET_FILE:raffle_draw> $<TARGET_FILE:raffle_journal>
        $<TARGET_FILE:raffle_platform_widgets> $<TARGET_FILE:raffle_platform_core>
        $<TARGET_FILE:raffle_platform_os>)
set_tests_properties(windows_no_thread_locals PROPERTIES TIMEOUT 60 LABELS windows)

# The real raffle.exe on a desktop: openbox and real input from xdotool.
add_test(NAME windows_smoke
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/smoke.sh $<TARGET_FILE:raffle>)
set_tests_properties(windows_smoke PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-desktop" TIMEOUT 300 RUN_SERIAL TRUE LABELS windows)

# The Excel workbooks the list tests import, written on the build machine.
find_program(RAFFLE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(_workbooks ${CMAKE_CURRENT_BINARY_DIR}/workbooks)
add_custom_command(OUTPUT ${_workbooks}/cells.xlsx
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_workbooks}
    COMMAND ${RAFFLE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/make_workbooks.py ${_workbooks}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_workbooks.py
    COMMENT "Writing the test workbooks" VERBATIM)
add_custom_target(windows_workbooks DEPENDS ${_workbooks}/cells.xlsx)
add_dependencies(tst_lists windows_workbooks)
target_compile_definitions(tst_lists PRIVATE RAFFLE_WORKBOOKS_DIR="Z:${_workbooks}")
