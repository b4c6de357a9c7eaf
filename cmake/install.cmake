# The install layout (cmake --install, and the Debian packages scripts/package.sh makes), in
# two components: the reader (component "reader", the default): the programs in bin/, the
# desktop entry and the program icon where desktops look for them, the AppStream metadata for
# software centres and the example settings under share/toviread/; the server (component
# "server"): toviread-server, its systemd unit and the nginx server blocks for operators under
# share/toviread-server/.
include(GNUInstallDirs)

install(TARGETS toviread toviread-player toviread-pass toviread-pack toviread-link
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/toviread.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES art/program_icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME toviread.svg)
install(FILES packaging/toviread.ini.example DESTINATION ${CMAKE_INSTALL_DATADIR}/toviread)
install(FILES packaging/example.toviread.reader.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/screenshots/book-window.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/toviread/screenshots)

install(TARGETS toviread-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES packaging/server/toviread-server.service DESTINATION lib/systemd/system
        COMPONENT server)
install(FILES tools/server/nginx/toviread-download.conf tools/server/nginx/toviread-client.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/toviread-server/nginx COMPONENT server)

# The Debian packages toviread and toviread-server: Depends come from the libraries the
# programs link (dpkg-shlibdeps); what they need at run time without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL reader server)
set(CPACK_DEBIAN_READER_PACKAGE_NAME toviread)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME toviread-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "The server of the reader: toviread-server answers its logins, catalog and\n content lists and serves its downloads, with users and sessions in SQLite or\n PostgreSQL. With a systemd unit and nginx server blocks.")
# The SQLite driver is the default database's; PostgreSQL's is for several instances.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "libqt6sql6-sqlite, adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "libqt6sql6-psql, nginx")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/server/postinst)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_NAME toviread)
set(CPACK_PACKAGE_VENDOR toviread)
set(CPACK_PACKAGE_CONTACT "toviread <toviread@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader for illustrated children's books with narration")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_READER_PACKAGE_DEPENDS
    "fonts-noto-cjk, fonts-goudybookletter, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
