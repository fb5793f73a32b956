# Installation and packaging: where SpoolPeek, libtavutils, its header, its pkg-config and CMake package files,
# the manual pages, the help page and the examples go, and the three .deb packages that CPack builds from the
# same rules, one per install component, split the way Debian splits a library:
#   Library      libtavutils1     the runtime library (named after its soname)
#   Development  libtavutils-dev  header, the .so link, tavutils.pc, the CMake package, tavutils(3), examples
#   Tool         spoolpeek        SpoolPeek and check_printer in their program directory, the help page, SpoolPeek(1)
#
# SpoolPeek lives in a directory of its own (the program directory, lib/spoolpeek) with a symbolic link in bin.
# The program directory is the one of the executable's real file (the link is resolved), and it is where the
# library looks for the help page (Help/index.html) and writes the monthly log files of the program running there.
# On Windows the program directory is the prefix itself (C:\Program Files\SpoolPeek): SpoolPeek.exe and
# check_printer.exe, Tavutils.dll beside them, where Windows looks for a program's libraries, and Help\index.html.

# The documentation folder is named after the package, as Debian expects, not after the CMake project.
set(CMAKE_INSTALL_DOCDIR share/doc/spoolpeek CACHE PATH "Documentation folder (DOCDIR)")
# On a multiarch system (Debian and its derivatives) the library goes into the architecture's folder under any
# prefix, where the loader, pkg-config and its cross-compilation wrapper look for it.
# A build folder configured before this rule holds GNUInstallDirs' plain "lib" (and the CMake package folder
# under it): that is moved once; a LIBDIR given on the command line afterwards is kept.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32 AND NOT TAVUTILS_MULTIARCH_LIBDIR_SET)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib")
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)" FORCE)
    if("$CACHE{TAVUTILS_INSTALL_CMAKEDIR}" STREQUAL "lib/cmake/tavutils")
      unset(TAVUTILS_INSTALL_CMAKEDIR CACHE)
    endif()
  endif()
  set(TAVUTILS_MULTIARCH_LIBDIR_SET ON CACHE INTERNAL "")
endif()
include(GNUInstallDirs)
set(TAVUTILS_PACKAGE_Library libtavutils1)
set(TAVUTILS_PACKAGE_Development libtavutils-dev)
set(TAVUTILS_PACKAGE_Tool spoolpeek)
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

# The installed executable finds the library relative to its own real location, so an installation works
# wherever its prefix is (a staging folder, ~/.local, /opt/...), not only where the loader looks by default. It
# is linked with that run path from the start (build/installed/SpoolPeek): a run path rewritten at install
# time would make CMake pad the build tree's one with empty entries, and an empty entry makes the loader look
# in the current directory. The build tree's SpoolPeek keeps the plain run path of the build tree.
if(WIN32)
  set(TAVUTILS_INSTALLED_PROGRAM SpoolPeek)
else()
  file(RELATIVE_PATH _tavutils_lib_from_program /prefix/${TAVUTILS_INSTALL_PROGRAMDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  add_executable(SpoolPeek_installed)
  target_link_libraries(SpoolPeek_installed PRIVATE spoolpeek_tool tavutils tavutils_options)
  set_target_properties(SpoolPeek_installed PROPERTIES OUTPUT_NAME SpoolPeek
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installed
    INSTALL_RPATH "$ORIGIN/${_tavutils_lib_from_program}" BUILD_WITH_INSTALL_RPATH ON)
  set(TAVUTILS_INSTALLED_PROGRAM SpoolPeek_installed)
endif()

# A shared library is mapped, never run: it is installed without the execute bits.
install(TARGETS tavutils EXPORT tavutilsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library NAMELINK_COMPONENT Development
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  RUNTIME DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR} COMPONENT Library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/tavutils.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

install(TARGETS ${TAVUTILS_INSTALLED_PROGRAM} RUNTIME DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR} COMPONENT Tool)
# The monitoring plugin lives beside SpoolPeek, where engines' command definitions name it.
install(TARGETS check_printer RUNTIME DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR} COMPONENT Tool)
install(FILES ${PROJECT_SOURCE_DIR}/Help/index.html
  DESTINATION ${TAVUTILS_INSTALL_PROGRAMDIR}/Help COMPONENT Tool)
# The link in bin, the manual pages and the shell tools belong to the Unix layout only.
if(NOT WIN32)
  # bin/SpoolPeek is a relative link, so it stays right under any prefix and inside the package.
  file(RELATIVE_PATH _tavutils_program_from_bin /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${TAVUTILS_INSTALL_PROGRAMDIR}/SpoolPeek)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install-links)
  file(CREATE_LINK ${_tavutils_program_from_bin} ${PROJECT_BINARY_DIR}/install-links/SpoolPeek SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/install-links/SpoolPeek DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tool)

  # The manual pages and the changelog are installed compressed, with gzip's best compression and no name or
  # time stamp in the header, so the same sources always give the same bytes.
  set(_tavutils_gz ${PROJECT_BINARY_DIR}/gz)
  set(_tavutils_gz_outputs)
  foreach(_source docs/SpoolPeek.1 docs/tavutils.3 cmake/debian/changelog)
    get_filename_component(_name ${_source} NAME)
    add_custom_command(OUTPUT ${_tavutils_gz}/${_name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_tavutils_gz}
      COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${_source} > ${_tavutils_gz}/${_name}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/${_source} VERBATIM)
    list(APPEND _tavutils_gz_outputs ${_tavutils_gz}/${_name}.gz)
  endforeach()
  add_custom_target(tavutils_compressed_docs ALL DEPENDS ${_tavutils_gz_outputs})
  install(FILES ${_tavutils_gz}/SpoolPeek.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tool)
  install(FILES ${_tavutils_gz}/tavutils.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/printer_gate.c ${PROJECT_SOURCE_DIR}/examples/README
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TAVUTILS_PACKAGE_Development}/examples COMPONENT Development)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/print_when_ready.sh
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TAVUTILS_PACKAGE_Development}/examples COMPONENT Development)

  # Each package's documentation folder holds the licence, in Debian's machine-readable copyright format, and
  # the changelog. The licence text is LICENSE's, as that format writes a paragraph's text: each line indented
  # by one space, an empty line as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE TAVUTILS_LICENSE_TEXT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
               ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
  string(REGEX REPLACE "\n+$" "" TAVUTILS_LICENSE_TEXT "${TAVUTILS_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " TAVUTILS_LICENSE_TEXT " ${TAVUTILS_LICENSE_TEXT}")
  string(REPLACE "\n \n" "\n .\n" TAVUTILS_LICENSE_TEXT "${TAVUTILS_LICENSE_TEXT}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  # The changelog's latest entry is this version.
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog _tavutils_changelog_head LIMIT_COUNT 1)
  if(NOT _tavutils_changelog_head MATCHES "^spoolpeek \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog: the latest entry is not version ${PROJECT_VERSION}")
  endif()
  foreach(_component Library Development Tool)
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${_tavutils_gz}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TAVUTILS_PACKAGE_${_component}} COMPONENT ${_component})
  endforeach()
  # The user's guide goes with the tool: its manual page refers to the guide's table of queue states.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TAVUTILS_PACKAGE_Tool} COMPONENT Tool)
endif()

# pkg-config: `pkg-config --cflags --libs tavutils`. The file finds the prefix from its own folder
# (${pcfiledir}), so it is right wherever the tree is installed or unpacked (a package's /usr, a staging
# folder, ~/.local). Folders given as absolute paths stay absolute.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TAVUTILS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TAVUTILS_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH _tavutils_prefix_from_pc /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" _tavutils_prefix_from_pc "${_tavutils_prefix_from_pc}")
  set(TAVUTILS_PC_PREFIX "\${pcfiledir}/${_tavutils_prefix_from_pc}")
  set(TAVUTILS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TAVUTILS_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(TAVUTILS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavutils.pc.in ${PROJECT_BINARY_DIR}/tavutils.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavutils.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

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

# ---- the Debian packages ------------------------------------------------------------------------------------
# Three packages from the one source spoolpeek. Their dependencies on system libraries come from dpkg-shlibdeps
# over the packaged binaries, so they follow the libraries the build really links; libtavutils1 also depends on
# libcups2, which the library loads when it first asks for a printer and dpkg-shlibdeps therefore cannot see.
# libtavutils-dev and spoolpeek depend on the libtavutils1 of the same version.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Library Development Tool)
set(CPACK_PACKAGE_NAME spoolpeek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "SpoolPeek maintainers")
set(CPACK_PACKAGE_CONTACT "SpoolPeek maintainers <maintainers@spoolpeek.invalid>")
set(CPACK_DEBIAN_PACKAGE_SOURCE spoolpeek)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${TAVUTILS_PACKAGE_Library})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS libcups2)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "utility library of SpoolPeek, runtime
libtavutils is a C library for printer status and control, error texts, date
stamps, monthly log files, path strings, file helpers, a directory-tree lister
and INI profile files. It asks the CUPS scheduler about printers through
libcups, which it loads when it first needs it.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${TAVUTILS_PACKAGE_Development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "utility library of SpoolPeek, development files
libtavutils is a C library for printer status and control, error texts, date
stamps, monthly log files, path strings, file helpers, a directory-tree lister
and INI profile files.
.
This package holds the header, the pkg-config and CMake package files, the
tavutils(3) manual page and the examples.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${TAVUTILS_PACKAGE_Tool})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION admin)
set(CPACK_COMPONENT_TOOL_DEPENDS Library)
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "cups-client, cups-daemon")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "printer status checker for batch scripts
SpoolPeek asks the CUPS scheduler whether a printer is ready or paused and
answers through its exit code (0 no such printer or server, 1 ready, 2 paused,
3 usage error), for administrators and batch scripts. check_printer, installed
beside it, is its monitoring plugin for Nagios, Icinga and the like.")
# dpkg-shlibdeps runs in the staging folder of the package it works on; spoolpeek's SpoolPeek needs the library
# that libtavutils1's staging folder holds beside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../Library/usr/${CMAKE_INSTALL_LIBDIR})

# The library's symbols file names the 55 functions of the one version node, each there since 1.0.0, so a
# program built against this version depends on libtavutils1 (>= 1.0.0); the trigger runs ldconfig.
list(TRANSFORM TAVUTILS_ABI_FUNCTIONS PREPEND " " OUTPUT_VARIABLE _tavutils_symbols)
list(TRANSFORM _tavutils_symbols APPEND "@${TAVUTILS_ABI_NODE} 1.0.0")
list(JOIN _tavutils_symbols "\n" _tavutils_symbols)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/symbols CONTENT
     "libtavutils.so.${PROJECT_VERSION_MAJOR} ${TAVUTILS_PACKAGE_Library} #MINVER#\n\
* Build-Depends-Package: ${TAVUTILS_PACKAGE_Development}\n \
${TAVUTILS_ABI_NODE}@${TAVUTILS_ABI_NODE} 1.0.0\n${_tavutils_symbols}\n")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${PROJECT_BINARY_DIR}/debian/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/symbols ${PROJECT_BINARY_DIR}/debian/triggers)

# The program directory is made writable for the group lp (always present on Debian) so that the log files of
# the programs installed there have a home; dpkg-statoverride keeps that choice across upgrades.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${PROJECT_BINARY_DIR}/debian/postinst @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postrm.in ${PROJECT_BINARY_DIR}/debian/postrm @ONLY)
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst ${PROJECT_BINARY_DIR}/debian/postrm)

# Two mends CPack's generator needs for a Debian package (cmake/debian/package-fixups.cmake): the packaged
# SpoolPeek loses the run path that lets an installation work under any prefix (under /usr the loader finds
# the library by itself), and libtavutils1 keeps only its trigger, not the ldconfig calls CPack writes into
# maintainer scripts of its own.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/package-fixups.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/package-fixups.cmake)
include(CPack)
