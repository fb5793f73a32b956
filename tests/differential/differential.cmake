# The differential run: the same library calls in the same world through both builds, their outputs
# compared line by line (compare.sh), every remaining difference listed with its reason
# (expected-differences.txt).
#
# Each build makes the program differential_calls beside its library. The native builds run it whole as
# a test of its own (under the sanitizers too); the Windows build, whose tests run under Wine, runs it
# there and compares with the native build's program, which ./test.sh has built before
# (TAVUTILS_NATIVE_BUILD_DIR, the source tree's build/ by default).
#
# The target links the suites' support library, which tests/CMakeLists.txt defines later in each build;
# the definitions wait until that file has been read.
set(TAVUTILS_DIFFERENTIAL_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TAVUTILS_NATIVE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
  "The native build whose differential_calls the Windows build's differential run compares with")

function(tavutils_differential_run)
  add_executable(differential_calls ${TAVUTILS_DIFFERENTIAL_DIR}/calls.cpp)
  target_link_libraries(differential_calls PRIVATE tavtest_support)
  set_target_properties(differential_calls PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(NOT WIN32)
    add_test(NAME differential.CallsRunWhole COMMAND differential_calls)
    set_tests_properties(differential.CallsRunWhole PROPERTIES LABELS differential TIMEOUT 120)
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME differential.SameCallsInBothBuilds
      COMMAND ${TAVUTILS_DIFFERENTIAL_DIR}/compare.sh ${TAVUTILS_NATIVE_BUILD_DIR}/differential_calls
              $<TARGET_FILE:differential_calls> ${TAVUTILS_DIFFERENTIAL_DIR}/expected-differences.txt
              ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(differential.SameCallsInBothBuilds PROPERTIES LABELS "windows;differential" TIMEOUT 300)
  endif()
endfunction()
