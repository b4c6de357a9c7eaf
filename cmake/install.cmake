# The install layout (cmake --install, and the Debian package scripts/package.sh makes):
# the programs in bin/, the desktop entry and the program icon where desktops look for them,
# the AppStream metadata for software centres, the nginx server blocks for operators and the
# example settings under share/toviread/.
include(GNUInstallDirs)

install(TARGETS toviread toviread-player toviread-pass toviread-pack toviread-server
                toviread-link
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/toviread.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES art/program_icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME toviread.svg)
install(FILES tools/server/nginx/toviread-download.conf tools/server/nginx/toviread-client.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/toviread/nginx)
install(FILES packaging/toviread.ini.example DESTINATION ${CMAKE_INSTALL_DATADIR}/toviread)
install(FILES packaging/example.toviread.reader.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/screenshots/book-window.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/toviread/screenshots)

# The Debian package: Depends come from the libraries the programs link (dpkg-shlibdeps);
# what they need at run time without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME toviread)
set(CPACK_PACKAGE_VENDOR toviread)
set(CPACK_PACKAGE_CONTACT "toviread <toviread@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader for illustrated children's books with narration")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, fonts-goudybookletter, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
