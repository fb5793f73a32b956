# The library and its platform layer as targets, for the project's build and the fuzz build (tests/fuzz), which
# compiles the same targets again with its own instrumentation.
#
#   tavutils_options   the compile and link options of every target of the project (warnings; with
#                      TAVUTILS_SANITIZE, AddressSanitizer and UndefinedBehaviorSanitizer), linked by each
#   tavutils_objects   the library (lib/), which reaches the layer only through platform/include
#   tavutils_layer     over POSIX, the platform layer (platform/posix/); its own headers, included relative to
#                      that folder, are on the include path of the layer and of what links tavutils_internal
#   tavutils_layer_shipped, tavutils_layer_hooks
#                      the layer's files that carry the suites' hooks, as shipped (in libtavutils) and with
#                      the hooks (in tavutils_internal)
#   tavutils_internal  the static archive of those objects, for the suites that test the layer's functions
#
# A program holds the objects once, through libtavutils or through tavutils_internal, never both: the layer's
# state (last-error code, current directories, the spooler backend) must exist once per process.
set(TAVUTILS_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH TAVUTILS_ROOT)

add_library(tavutils_options INTERFACE)
target_compile_options(tavutils_options INTERFACE -Wall -Wextra)
if(TAVUTILS_SANITIZE)
  target_compile_options(tavutils_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tavutils_options INTERFACE -fsanitize=address,undefined)
endif()

include(${TAVUTILS_ROOT}/lib/sources.cmake)
add_library(tavutils_objects OBJECT ${TAVUTILS_LIB_SOURCES})
target_include_directories(tavutils_objects
  PUBLIC ${TAVUTILS_ROOT}/lib/include
  PRIVATE ${TAVUTILS_ROOT}/platform/include ${TAVUTILS_ROOT}/lib)
target_compile_definitions(tavutils_objects PRIVATE TAVUTILS_BUILDING)
target_link_libraries(tavutils_objects PRIVATE tavutils_options)
set(TAVUTILS_OBJECT_TARGETS tavutils_objects)

if(NOT WIN32)
  include(${TAVUTILS_ROOT}/platform/posix/sources.cmake)
  add_library(tavutils_layer OBJECT ${TAVUTILS_POSIX_SOURCES})
  target_include_directories(tavutils_layer PUBLIC
    ${TAVUTILS_ROOT}/platform/include ${TAVUTILS_ROOT}/platform/posix)
  target_link_libraries(tavutils_layer PRIVATE tavutils_options)
  # Host libraries the layer is built on. The spooler backend speaks IPP to a CUPS scheduler through libcups
  # (Debian: libcups2-dev), which it loads when the first printer is asked for: the build needs its headers,
  # a program its library only once it prints.
  find_package(Threads REQUIRED)
  find_package(Cups REQUIRED)
  target_include_directories(tavutils_layer PRIVATE ${CUPS_INCLUDE_DIR})
  target_link_libraries(tavutils_layer PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  list(APPEND TAVUTILS_OBJECT_TARGETS tavutils_layer)
  # The files that also carry the suites' hooks (platform/posix/sources.cmake), in their two forms: as
  # shipped, for the shared object, and with the hooks, for tavutils_internal, so that no hook is in what is
  # shipped.
  foreach(form shipped hooks)
    add_library(tavutils_layer_${form} OBJECT ${TAVUTILS_POSIX_HOOKED_SOURCES})
    target_link_libraries(tavutils_layer_${form} PRIVATE tavutils_layer tavutils_options)  # its include path, no objects
  endforeach()
  target_compile_definitions(tavutils_layer_hooks PRIVATE TAVUTILS_TEST_HOOKS)
  set(TAVUTILS_SHIPPED_TARGETS tavutils_layer_shipped)
  set(TAVUTILS_HOOKS_TARGETS tavutils_layer_hooks)
endif()

add_library(tavutils_internal STATIC)
target_link_libraries(tavutils_internal PUBLIC ${TAVUTILS_OBJECT_TARGETS} ${TAVUTILS_HOOKS_TARGETS} tavutils_options)
