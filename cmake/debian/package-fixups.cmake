# Run by CPack's DEB generator twice: as a pre-build script over the staging folders (CPACK_TEMPORARY_INSTALL_DIRECTORY),
# and as a post-build script over the packages made (CPACK_PACKAGE_FILES).
if(NOT DEFINED CPACK_PACKAGE_FILES)
  # Before: the packaged SpoolPeek carries no run path. An installation by cmake --install keeps the one that
  # finds the library relative to the executable, for any prefix; under /usr the loader's own search finds it.
  file(GLOB_RECURSE _programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/SpoolPeek")
  foreach(_program IN LISTS _programs)
    if(NOT IS_SYMLINK "${_program}")
      file(RPATH_REMOVE FILE "${_program}")
    endif()
  endforeach()
  return()
endif()

# After: CPack gives a package holding a shared library maintainer scripts that call ldconfig (unless it brings
# scripts of its own). libtavutils1 has the ldconfig trigger instead, so it is packed again without them; its
# files, their modes and owners stay as they are.
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_name "${_package}" NAME)
  if(NOT _name MATCHES "^libtavutils[0-9]+_.*\\.deb$")
    continue()
  endif()
  set(_tree "${_package}.tree")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${_package}" "${_tree}" RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${_package}")
  endif()
  file(REMOVE "${_tree}/DEBIAN/postinst" "${_tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${_tree}" "${_package}"
                  OUTPUT_QUIET RESULT_VARIABLE _result)
  file(REMOVE_RECURSE "${_tree}")
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not pack ${_package} again")
  endif()
endforeach()
