# The test suites and their support code, for the native build (tests/CMakeLists.txt) and the Windows build
# (tests/windows/suites.cmake, which builds the portable ones among the unit and platform suites).
set(TAVTEST_SUPPORT_SOURCES
  support/cups_scheduler.cpp
  support/fixed_clock.cpp
  support/ipp_misbehaving_server.cpp
  support/memory_spooler.cpp
  support/portable.cpp
  support/process.cpp
  support/program_copy.cpp
  support/sandbox.cpp
  support/sandbox_files.cpp
  support/two_users.cpp)

set(TAVTEST_UNIT_SUITES
  unit/bad_input_test.cpp
  unit/check_printer_test.cpp
  unit/concurrent_files_test.cpp
  unit/default_printer_test.cpp
  unit/diag_errortext_system_test.cpp
  unit/diag_errortext_test.cpp
  unit/diag_logfile_killed_test.cpp
  unit/diag_logfile_now_test.cpp
  unit/diag_logfile_test.cpp
  unit/diag_percent_test.cpp
  unit/diag_platformcheck_test.cpp
  unit/diag_timestamp_now_test.cpp
  unit/diag_timestamp_test.cpp
  unit/dirtree_lister_test.cpp
  unit/fault_files_test.cpp
  unit/fault_scheduler_test.cpp
  unit/files_blockcopy_test.cpp
  unit/files_longcopy_test.cpp
  unit/files_maintenance_test.cpp
  unit/files_text_test.cpp
  unit/other_users_test.cpp
  unit/paths_help_test.cpp
  unit/paths_locations_drives_test.cpp
  unit/paths_locations_test.cpp
  unit/paths_pathstr_test.cpp
  unit/planted_files_test.cpp
  unit/printer_control_test.cpp
  unit/printer_status_test.cpp
  unit/profile_files_test.cpp
  unit/profile_host_test.cpp
  unit/profile_locks_test.cpp
  unit/share_users_test.cpp
  unit/tool_test.cpp)

set(TAVTEST_PLATFORM_SUITES
  platform/clock_test.cpp
  platform/console_test.cpp
  platform/crt_dirs_test.cpp
  platform/crt_io_test.cpp
  platform/cups_description_test.cpp
  platform/cups_status_test.cpp
  platform/files_test.cpp
  platform/folder_open_test.cpp
  platform/io_test.cpp
  platform/messages_test.cpp
  platform/name_parse_test.cpp
  platform/name_rules_test.cpp
  platform/names_test.cpp
  platform/profile_test.cpp
  platform/replace_keeps_test.cpp
  platform/search_test.cpp
  platform/share_modes_test.cpp
  platform/shell_test.cpp
  platform/spooler_test.cpp
  platform/streams_append_test.cpp
  platform/streams_modes_test.cpp
  platform/streams_test.cpp
  platform/system_test.cpp
  platform/ui_test.cpp
  platform/version_test.cpp
  platform/wildcard_test.cpp)

set(TAVTEST_E2E_SUITES
  e2e/check_printer_test.cpp
  e2e/cups_robustness_test.cpp
  e2e/cups_spooler_test.cpp
  e2e/printer_control_test.cpp
  e2e/spoolpeek_test.cpp)

foreach(list TAVTEST_SUPPORT_SOURCES TAVTEST_UNIT_SUITES TAVTEST_PLATFORM_SUITES TAVTEST_E2E_SUITES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
