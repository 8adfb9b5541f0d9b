# `cmake --install` and `make package`: the two programs plus the desktop entry, icon and
# AppStream metainfo, all named by the one application id.
include(GNUInstallDirs)

set(TANDREL_APP_ID "com.olvaquin.tandrel")
set(TANDREL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)

configure_file(${TANDREL_PACKAGING_DIR}/${TANDREL_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${TANDREL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS Tandrel tandrel-native-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TANDREL_PACKAGING_DIR}/${TANDREL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/Resources/appicon/${TANDREL_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TANDREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandrel)
set(CPACK_PACKAGE_VENDOR "Olvaquin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Records how a piece of work is done and turns it into documents for AI coding agents")
set(CPACK_PACKAGE_CONTACT "Tandrel maintainers <tandrel@olvaquin.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins Qt loads at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
