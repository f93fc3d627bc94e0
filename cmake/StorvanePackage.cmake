# What a desktop and a package manager need besides the program and its data: the desktop
# entry, the story file type, the icon at the usual sizes, the AppStream metainfo, the manual
# page, the change log and copyright notice, and the Debian package made of all of it
# (`cpack -G DEB` in a build tree, or `./dev package`).
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/StorvaneChangelog.cmake)

set(STORVANE_MAINTAINER "The Vellopal Storvane developers <storvane@vellopal.example>"
    CACHE STRING "The package's maintainer: name <address>")
set(STORVANE_HOMEPAGE "https://vellopal.example/storvane"
    CACHE STRING "The program's web page; the metainfo's screenshots are its docs/screenshots/")
set(STORVANE_SCREENSHOTS_URL "${STORVANE_HOMEPAGE}/docs/screenshots")
set(STORVANE_APP_ID org.vellopal.storvane)

# The change log, the metainfo and the manual page take the version and its date from here.
storvane_read_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md "${STORVANE_MAINTAINER}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
if(NOT STORVANE_CHANGELOG_VERSION VERSION_EQUAL PROJECT_VERSION)
    message(WARNING "CHANGELOG.md's newest version is ${STORVANE_CHANGELOG_VERSION}, "
        "project(VERSION) says ${PROJECT_VERSION}: a new version needs its CHANGELOG.md entry")
endif()

set(package_dir ${CMAKE_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/data/desktop/${STORVANE_APP_ID}.metainfo.xml.in
    ${package_dir}/${STORVANE_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/storvane.1.in ${package_dir}/storvane.1 @ONLY)
file(CONFIGURE OUTPUT ${package_dir}/changelog CONTENT "${STORVANE_DEBIAN_CHANGELOG}")

# Debian wants both compressed as much as gzip can, without a name or time stamp inside.
set(compressed ${package_dir}/storvane.1.gz ${package_dir}/changelog.gz)
foreach(gz IN LISTS compressed)
    string(REGEX REPLACE "\\.gz$" "" plain ${gz})
    add_custom_command(OUTPUT ${gz}
        COMMAND gzip -9nkf ${plain}
        DEPENDS ${plain}
        VERBATIM)
endforeach()

# The icon at the sizes menus and software centres ask for, drawn from the SVG.
set(icon_svg ${PROJECT_SOURCE_DIR}/data/desktop/storvane.svg)
set(icon_pngs)
find_program(STORVANE_RSVG_CONVERT rsvg-convert)
if(STORVANE_RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${package_dir}/icons/${size}x${size}/storvane.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${STORVANE_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${icon_svg}
            DEPENDS ${icon_svg}
            VERBATIM)
        list(APPEND icon_pngs ${png})
        install(FILES ${png}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(STATUS "rsvg-convert not found (librsvg2-bin): only the scalable icon is installed")
endif()
add_custom_target(storvane_desktop_files ALL DEPENDS ${compressed} ${icon_pngs})
# Installing after building only the program (--target storvane) must find them too.
add_dependencies(storvane storvane_desktop_files)

install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${STORVANE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_dir}/${STORVANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/storvane-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME storvane.xml)
install(FILES ${package_dir}/storvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/storvane)

# The Debian package. Its libraries come from the binary (dpkg-shlibdeps); the voices and the
# sound font are data the program opens by path, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME storvane)
set(CPACK_PACKAGE_VENDOR "Vellopal")
set(CPACK_PACKAGE_CONTACT "${STORVANE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${STORVANE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for stories that animated characters read aloud")
set(CPACK_PACKAGE_DESCRIPTION [[
Vellopal Storvane is an editor for story scripts: the sentences a character
says, with commands in between. The editor colours the script as you type.
At the press of a button a character appears on the desktop and tells the
story with a real voice (espeak-ng): it gestures, moves, hands over to other
characters, plays sound effects and MIDI music, opens web pages and sings song
lines written with the built-in song builder.

Two characters, a user guide to the script and three sample stories are
included. From the command line, a story can be traced step by step or read
into a WAV file without a display or a sound card.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data, timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
