# The test suites of the Windows build, run under Wine (or on Windows itself) through CTest.
#
# A suite is portable when its source includes "support/portable.h": it then uses only tavutils.h,
# platform/win32.h, the sandbox and the documented behaviour of the platform, and runs here against the
# real system API exactly as it runs over the POSIX layer. Every other suite (the in-memory spooler,
# faked clocks or versions, the layer's own hooks, POSIX headers) stays POSIX-only.

add_library(tavtest_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/portable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/sandbox_files.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/sandbox.cpp)
target_include_directories(tavtest_support PUBLIC
  ${PROJECT_SOURCE_DIR}/platform/include ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/tests
  ${PROJECT_SOURCE_DIR})
target_link_libraries(tavtest_support PUBLIC tavutils tavutils_options GTest::gtest GTest::gmock)
target_compile_definitions(tavtest_support PUBLIC
  SPOOLPEEK_BINARY="$<TARGET_FILE:SpoolPeek>"
  TAVTEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Each portable suite is one program beside Tavutils.dll (where Windows looks for it first) and one
# CTest test that runs it whole; CTest starts it through the cross-compiling emulator, tests/windows/wine.sh.
foreach(source ${TAVTEST_PLATFORM_SUITES} ${TAVTEST_UNIT_SUITES})
  # The mark is read when CMake configures: editing a suite configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} portable REGEX "^#include \"support/portable.h\"")
  if(NOT portable)
    continue()
  endif()
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(area ${source} DIRECTORY)
  get_filename_component(area ${area} NAME)
  set(target ${area}_${name})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE tavtest_support GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  add_dependencies(${target} SpoolPeek)
  add_test(NAME ${area}.${name} COMMAND ${target})
  # A program that Wine ends on a fault may still report 0; its output tells.
  set_tests_properties(${area}.${name} PROPERTIES LABELS "windows;${area}" TIMEOUT 600
    FAIL_REGULAR_EXPRESSION "wine: Unhandled;\\[  FAILED  \\]")
endforeach()

add_test(NAME library.ExportsEveryHeaderFunctionByName
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/exports.sh ${CMAKE_OBJDUMP}
          ${PROJECT_SOURCE_DIR}/lib/include/tavutils.h $<TARGET_FILE:tavutils> $<TARGET_FILE:SpoolPeek>)
add_test(NAME tool.SpoolPeekConsoleAndExitCodes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/spoolpeek.sh $<TARGET_FILE:SpoolPeek>)
set_tests_properties(tool.SpoolPeekConsoleAndExitCodes PROPERTIES LABELS "windows;tool" TIMEOUT 300)
add_test(NAME tool.CheckPrinterUsageAndVersion
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_printer.sh $<TARGET_FILE:check_printer> ${PROJECT_VERSION})
set_tests_properties(tool.CheckPrinterUsageAndVersion PROPERTIES LABELS "windows;tool" TIMEOUT 300)
tavutils_differential_run()
