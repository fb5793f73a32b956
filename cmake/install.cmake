# Installation and packaging: where SpoolPeek, libtavutils, its header, its pkg-config and CMake package files,
# the manual pages, the help page and the examples go, and the .deb that CPack builds from the same rules.
#
# SpoolPeek lives in a directory of its own (the program directory, lib/spoolpeek) with a symbolic link in bin.
# The program directory is the one of the executable's real file (the link is resolved), and it is where the
# library looks for the help page (Help/index.html) and writes the monthly log files of the program running there.
# On Windows the program directory is the prefix itself (C:\Program Files\SpoolPeek): SpoolPeek.exe, Tavutils.dll
# beside it, where Windows looks for a program's libraries, and Help\index.html.

# The documentation folder is named after the package, as Debian expects, not after the CMake project.
set(CMAKE_INSTALL_DOCDIR share/doc/spoolpeek CACHE PATH "Documentation folder (DOCDIR)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  set(_tavutils_programdir .)
else()
  set(_tavutils_programdir lib/spoolpeek)
endif()
set(TAVUTILS_INSTALL_PROGRAMDIR ${_tavutils_programdir} CACHE STRING
    "SpoolPeek's program directory, relative to the prefix: the executable, Help/ and the log files")
set(TAVUTILS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavutils CACHE STRING
    "Folder of the CMake package files of tavutils, relative to the prefix")

# The executable finds the library relative to its own real location, so an installation works wherever its
# prefix is (a staging folder, ~/.local, /opt/...), not only where the loader looks by default.
file(RELATIVE_PATH _tavutils_lib_from_program /prefix/${TAVUTILS_INSTALL_PROGRAMDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(SpoolPeek PROPERTIES INSTALL_RPATH "$ORIGIN/${_tavutils_lib_from_program}")

install(TARGETS tavutils EXPORT tavutilsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR} COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/tavutils.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

install(TARGETS SpoolPeek RUNTIME DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/Help/index.html
  DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR}/Help COMPONENT Runtime)
# The link in bin, the manual pages and the shell tools belong to the Unix layout only.
if(NOT WIN32)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/check_printer
    DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR} COMPONENT Runtime)

  # bin/SpoolPeek is a relative link, so it stays right under any prefix and inside the package.
  file(RELATIVE_PATH _tavutils_program_from_bin /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${TAVUTILS_INSTALL_PROGRAMDIR}/SpoolPeek)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install-links)
  file(CREATE_LINK ${_tavutils_program_from_bin} ${PROJECT_BINARY_DIR}/install-links/SpoolPeek SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/install-links/SpoolPeek DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

  install(FILES ${PROJECT_SOURCE_DIR}/docs/SpoolPeek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tavutils.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/printer_gate.c ${PROJECT_SOURCE_DIR}/examples/README
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Development)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/print_when_ready.sh
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Development)
endif()

# pkg-config: `pkg-config --cflags --libs tavutils`. The file is written at install time, straight into the
# tree installed to, because its paths are those of the prefix installed to (the package's /usr), which may
# differ from the configured one.
install(CODE "
  set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PC_VERSION \"${PROJECT_VERSION}\")
  set(pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/tavutils.pc\")
  message(STATUS \"Installing: \${pc_file}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/tavutils.pc.in\" \"\${pc_file}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_file}\")
" COMPONENT Development)

# CMake: `find_package(tavutils)` gives the imported target tavutils::tavutils.
install(EXPORT tavutilsTargets NAMESPACE tavutils:: FILE tavutils-targets.cmake
  DESTINATION ${TAVUTILS_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tavutils-config.cmake.in
  ${PROJECT_BINARY_DIR}/tavutils-config.cmake INSTALL_DESTINATION ${TAVUTILS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tavutils-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tavutils-config.cmake ${PROJECT_BINARY_DIR}/tavutils-config-version.cmake
  DESTINATION ${TAVUTILS_INSTALL_CMAKEDIR} COMPONENT Development)

# On Windows, CPack makes a zip of the program directory and the development files.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME SpoolPeek)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  include(CPack)
  return()
endif()

# ---- the Debian package ------------------------------------------------------------------------------------
# One package, spoolpeek, with the tool, the library and its development files. Its dependencies come from
# dpkg-shlibdeps over the installed binaries (libc6, libgcc-s1), so they follow the libraries the build
# really links, and libcups2, which the library loads when it first asks for a printer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spoolpeek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "SpoolPeek maintainers")
set(CPACK_PACKAGE_CONTACT "SpoolPeek maintainers <maintainers@spoolpeek.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer status checker for batch scripts, and its utility library")
set(CPACK_PACKAGE_DESCRIPTION
    "SpoolPeek asks the CUPS scheduler whether a printer is ready or paused and answers through its exit code \
(0 no such printer or server, 1 ready, 2 paused, 3 usage error), for administrators and batch scripts. \
The package also holds libtavutils, the C library the tool is built on (printer status and control, error \
texts, date stamps, monthly log files, path strings, file helpers, a directory-tree lister and INI profile \
files), with its header, pkg-config file, CMake package files and manual pages, and check_printer, a \
monitoring-plugin wrapper.")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcups2)
# libtavutils is the package's own library: dpkg-shlibdeps finds it in the staging tree (it runs in the tree's
# root, so the folder is named relative to it), not on the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, cups-daemon")
# The program directory is made writable for the group lp (always present on Debian) so that the log files of
# the programs installed there have a home; dpkg-statoverride keeps that choice across upgrades.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${PROJECT_BINARY_DIR}/debian/postinst @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postrm.in ${PROJECT_BINARY_DIR}/debian/postrm @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst ${PROJECT_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
