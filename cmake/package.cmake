# The Debian package that `cpack -G DEB` builds from a build folder.
#
# The shared libraries the program links (Qt 6, the C++ run-time) are found
# by dpkg-shlibdeps. What the program needs but does not link is named here:
# the X11 platform plugin Qt loads at start, Qt's Chinese translations, and a
# serif CJK face for the design's Song fonts (fonts.cpp lists the faces).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME raffle)
set(CPACK_PACKAGE_VENDOR "抽奖平台开发组")
set(CPACK_PACKAGE_CONTACT "抽奖平台开发组 <raffle@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen prize draw (抽奖平台)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A prize draw held in front of an audience, in one full-screen window with\n"
    "a Simplified Chinese interface. Participants are typed in or imported from\n"
    "a text file. Random entries flash past until the draw stops, the last one\n"
    "shown wins and leaves the pool, and the results can be saved as a text file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RAFFLE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk | fonts-arphic-uming")

include(CPack)
