# The Windows zip that `cpack -G ZIP` builds from a cross build folder:
# raffle.exe, a short guide in Chinese, and the licence texts of what the exe
# links statically (Qt and its bundled libraries, zlib, expat, libxlsxwriter,
# the MinGW-w64 and GCC run-times), with what LGPL 3.0 asks of a static link: the objects of the
# program itself, so that it can be linked again against another Qt.

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME raffle)
set(CPACK_PACKAGE_VENDOR "抽奖平台开发组")
set(CPACK_PACKAGE_FILE_NAME "raffle-${PROJECT_VERSION}-windows-x64")
set(CPACK_STRIP_FILES ON)
if(NOT CMAKE_STRIP)
    find_program(CMAKE_STRIP x86_64-w64-mingw32-strip REQUIRED)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/docs/windows/使用说明.txt DESTINATION .)

foreach(prefix IN LISTS RAFFLE_CROSS_PREFIX)
    install(DIRECTORY ${prefix}/share/licenses/ DESTINATION licenses)
endforeach()
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licenses
    RENAME mingw-w64-runtime.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright DESTINATION licenses
    RENAME gcc-runtime.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/relink.txt.in ${CMAKE_BINARY_DIR}/relink.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/relink.txt DESTINATION licenses RENAME 重新链接说明.txt)

set(_relink_libs raffle_app_core raffle_startup raffle_gui raffle_draw raffle_journal
    raffle_platform_widgets raffle_platform_core raffle_platform_os raffle_icon)
foreach(lib IN LISTS _relink_libs)
    install(FILES $<TARGET_FILE:${lib}> DESTINATION relink/lib)
endforeach()
install(FILES $<TARGET_OBJECTS:raffle> DESTINATION relink/obj)

include(CPack)
