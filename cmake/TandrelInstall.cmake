# `cmake --install` and `make package`: the two programs plus the desktop entry, icon and
# AppStream metainfo, all named by the one application id.
include(GNUInstallDirs)

# Folders the install makes hold the programs and the desktop entry that names one:
# 0755 whatever the umask (files get 0644, programs 0755, from install() itself).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TANDREL_APP_ID "com.olvaquin.tandrel")
set(TANDREL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)

configure_file(${TANDREL_PACKAGING_DIR}/${TANDREL_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${TANDREL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS Tandrel tandrel-native-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The web companion's, the code editor's and the media (FFmpeg) libraries, loaded by
# Tandrel from ../lib/tandrel/plugins at their first use.
install(TARGETS tandrel_web tandrel_codeeditor tandrel_media LIBRARY DESTINATION ${TANDREL_PLUGIN_SUBDIR})
install(FILES ${TANDREL_PACKAGING_DIR}/${TANDREL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/Resources/appicon/${TANDREL_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TANDREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# What a Debian package needs beside the programs: the copyright, changelog and manual
# pages, compressed as Debian wants them (gzip -9, no name or time stamp inside).
set(TANDREL_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/packaging/debian)
set(TANDREL_GENERATED_DOCS ${CMAKE_BINARY_DIR}/packaging/gz)
file(MAKE_DIRECTORY ${TANDREL_GENERATED_DOCS})
configure_file(${TANDREL_DEBIAN_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
foreach(page Tandrel tandrel-native-host)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 ${CMAKE_BINARY_DIR}/packaging/${page}.1 @ONLY)
endforeach()
foreach(plain changelog Tandrel.1 tandrel-native-host.1)
  execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/${plain}
    OUTPUT_FILE ${TANDREL_GENERATED_DOCS}/${plain}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${TANDREL_GENERATED_DOCS}/Tandrel.1.gz ${TANDREL_GENERATED_DOCS}/tandrel-native-host.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TANDREL_DEBIAN_DIR}/copyright ${TANDREL_GENERATED_DOCS}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tandrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandrel)
set(CPACK_PACKAGE_VENDOR "Olvaquin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record work as documents for AI coding agents")
# The control file's description is plain text: given as CPACK_PACKAGE_DESCRIPTION_FILE,
# cpack would escape it as XML ("extension&apos;s"), so the text is read here instead.
file(READ ${TANDREL_DEBIAN_DIR}/description.txt TANDREL_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${TANDREL_PACKAGE_DESCRIPTION}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TANDREL_DEBIAN_DIR}/description.txt)
set(CPACK_PACKAGE_CONTACT "Tandrel maintainers <tandrel@olvaquin.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Qt's run-time plugins and the libraries opened at their first use rather than linked
# (capture devices, Markdown, hashing, signatures, archives, speech), which dpkg-shlibdeps
# cannot see, and the speech model, without which an installed Tandrel keeps the audio but
# never transcribes. Each library's package is the one holding the name the sources open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6svg6, libavdevice${TANDREL_AVDEVICE_MAJOR}, libcmark-gfm-extensions0.29.0.gfm.6, \
libcmark-gfm0.29.0.gfm.6, libssl3, libsodium23, libarchive13, libpocketsphinx3, pocketsphinx-en-us")
# Click names and redaction read the accessibility bus; reviews run git; the timeline's
# markers (📝) need a colour emoji font, which a desktop without one shows as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, git, fonts-noto-color-emoji")
# Publishing runs the GitHub command line tool.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gh")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Values reach cpack as written: quotes, backslashes and "$" in them are not read again.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
