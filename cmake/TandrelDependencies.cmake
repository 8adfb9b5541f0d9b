find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Network Multimedia Widgets WebEngineWidgets WebChannel Concurrent DBus Test)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
# Relative dates ("2 minutes ago") in the user's language.
find_package(ICU REQUIRED COMPONENTS uc i18n)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavutil libswscale libswresample)
# libavdevice is opened on a thread of its own once the main window shows (app/Platform/Ffmpeg.cpp), not linked:
# with libavfilter behind it, loading it at start-up would cost more than Qt Widgets.
# Only its headers are needed here, and its major version names the library to open.
pkg_check_modules(AVDEVICE REQUIRED libavdevice)
string(REGEX MATCH "^[0-9]+" TANDREL_AVDEVICE_MAJOR "${AVDEVICE_VERSION}")
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
  xcb xcb-xinput xcb-ewmh xcb-icccm xcb-xfixes xcb-randr xcb-shm xcb-shape xkbcommon xkbcommon-x11)
# ICE carries Qt's session management; a session manager that goes away must not end Tandrel.
pkg_check_modules(ICE REQUIRED IMPORTED_TARGET ice)
# The sound server's news of its inputs (Platform/SoundServerInputs); Qt Multimedia brings the library already.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 glib-2.0)
# Debian's pocketsphinx.pc names /usr/include/sphinxbase, which does not exist;
# take its flags without the imported target's path check.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx sphinxbase)
add_library(Tandrel::PocketSphinx INTERFACE IMPORTED)
set(_tandrel_ps_includes "")
foreach(dir ${POCKETSPHINX_INCLUDE_DIRS})
  if(EXISTS ${dir})
    list(APPEND _tandrel_ps_includes ${dir})
  endif()
endforeach()
set_target_properties(Tandrel::PocketSphinx PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_tandrel_ps_includes}"
  INTERFACE_LINK_LIBRARIES "${POCKETSPHINX_LIBRARIES}")
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
# SKILL.md front matter is YAML, read and written as agent tools do.
pkg_check_modules(YAMLCPP REQUIRED IMPORTED_TARGET yaml-cpp)
# Pinned page HTML is read as a browser's HTML5 parser reads it.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
# Archives a skill ships are read in memory as bsdtar reads them, for the skill scanner.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# zlib checks a gzip stream's CRC and length, which libarchive does not.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

# QScintilla for Qt 6 ships no CMake package on Debian 12.
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATH_SUFFIXES qt6 x86_64-linux-gnu/qt6)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6)
if(NOT QSCINTILLA_INCLUDE_DIR OR NOT QSCINTILLA_LIBRARY)
  message(FATAL_ERROR "QScintilla for Qt 6 not found: run scripts/install-deps.sh")
endif()
add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
set_target_properties(QScintilla::QScintilla PROPERTIES
  IMPORTED_LOCATION ${QSCINTILLA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${QSCINTILLA_INCLUDE_DIR})

# Markdown's block structure (which lines are a fenced code block) as GitHub's
# renderer reads it, for the skill scanner. The extensions library has no .pc file.
pkg_check_modules(CMARKGFM REQUIRED IMPORTED_TARGET libcmark-gfm)
find_library(CMARKGFM_EXTENSIONS_LIBRARY NAMES cmark-gfm-extensions)
if(NOT CMARKGFM_EXTENSIONS_LIBRARY)
  message(FATAL_ERROR "cmark-gfm's extensions library not found: run scripts/install-deps.sh")
endif()
add_library(Tandrel::CmarkGfm INTERFACE IMPORTED)
set_target_properties(Tandrel::CmarkGfm PROPERTIES
  INTERFACE_LINK_LIBRARIES "${CMARKGFM_EXTENSIONS_LIBRARY};PkgConfig::CMARKGFM")
