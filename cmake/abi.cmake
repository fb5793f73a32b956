# The library's interface is its header: the functions tavutils.h declares with TAVUTILS_API, read from it here,
# are all the shared object exports. On ELF systems a version script gives them the one version node TAVUTILS_1
# and makes every other symbol local (the layer, the library's internals, the C++ runtime's templates); the
# Windows DLL exports what TAVUTILS_API marks for export. The same list gives the Debian symbols file
# (cmake/install.cmake).
set(TAVUTILS_ABI_NODE TAVUTILS_1)
file(STRINGS ${PROJECT_SOURCE_DIR}/lib/include/tavutils.h _tavutils_api_lines REGEX "^TAVUTILS_API ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/include/tavutils.h)
set(TAVUTILS_ABI_FUNCTIONS)
foreach(_line IN LISTS _tavutils_api_lines)
  if(NOT _line MATCHES "[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
    message(FATAL_ERROR "tavutils.h: no function name in: ${_line}")
  endif()
  list(APPEND TAVUTILS_ABI_FUNCTIONS ${CMAKE_MATCH_1})
endforeach()
list(SORT TAVUTILS_ABI_FUNCTIONS)

if(NOT WIN32)
  list(JOIN TAVUTILS_ABI_FUNCTIONS ";\n    " _tavutils_global)
  set(TAVUTILS_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/tavutils.map)
  file(CONFIGURE OUTPUT ${TAVUTILS_VERSION_SCRIPT} CONTENT
       "${TAVUTILS_ABI_NODE} {\n  global:\n    ${_tavutils_global};\n  local:\n    *;\n};\n")
  target_link_options(tavutils PRIVATE LINKER:--version-script=${TAVUTILS_VERSION_SCRIPT})
  set_property(TARGET tavutils APPEND PROPERTY LINK_DEPENDS ${TAVUTILS_VERSION_SCRIPT})
endif()
