# The tests: the test programs, the checks of headers, examples, manual
# pages and install, and the terminal tests. Included by CMakeLists.txt when
# the tests are built; paths are the project's own.
enable_testing()
if(WIN32)
  set(kembrix_run_program testing/run_program_windows.cpp)
else()
  set(kembrix_run_program testing/run_program.cpp)
endif()
add_library(kembrix_testing STATIC
  testing/bbs_tree.cpp
  testing/break_on_call.cpp
  testing/failure_scenarios.cpp
  testing/fault_injecting_file_system.cpp
  ${kembrix_run_program}
  testing/report_line.cpp
  testing/process_census.cpp
  testing/tree_run.cpp
  testing/virtual_terminal.cpp
)
target_link_libraries(kembrix_testing PUBLIC kembrix_core kembrix_fixtures GTest::gtest)
# A Windows build made on Linux runs its tests under Wine, which serves the
# Linux root as drive Z:.
set(kembrix_test_root "")
if(WIN32 AND CMAKE_HOST_UNIX)
  set(kembrix_test_root "Z:")
endif()
target_compile_definitions(kembrix_testing PUBLIC
  KEMBRIX_BINARY="${kembrix_test_root}$<TARGET_FILE:kembrix>"
  KEMBRIX_SOURCE_DIR="${kembrix_test_root}${CMAKE_CURRENT_SOURCE_DIR}"
  KEMBRIX_BUILD_DIR="${kembrix_test_root}${PROJECT_BINARY_DIR}")
# Tests whose fixtures only a POSIX host has, each with the reason; on
# Windows the host's adapters have tests of their own.
set(kembrix_posix_only_tests
  "platform/posix/break_signal_test.cpp=the POSIX signals and job control"
  "platform/posix/posix_file_system_test.cpp=the POSIX adapter itself"
  "platform/posix/host_error_test.cpp=the POSIX adapter's errno table"
  "dos/replacing_file_test.cpp=hard links, owners and permission bits of the old file"
  "app/live_bbs_test.cpp=FIFOs, flock, rlimits and signals sent from outside"
)
if(WIN32)
  set(kembrix_host_tests platform/windows/windows_file_system_test.cpp
                         platform/windows/windows_adapters_test.cpp)
  set(kembrix_host_thread_tests)
else()
  set(kembrix_host_tests platform/posix/break_signal_test.cpp
                         platform/posix/posix_file_system_test.cpp
                         platform/posix/host_error_test.cpp dos/replacing_file_test.cpp)
  set(kembrix_host_thread_tests app/live_bbs_test.cpp)
endif()
# Two test programs: the whole runs, in this process and as the built
# program, whose areas are measured ahead on worker threads (label
# "threads", what the ThreadSanitizer build runs), and every other test.
function(kembrix_add_tests name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kembrix_testing GTest::gtest_main)
  # The expected screens and display files name the version the project declares.
  target_compile_definitions(${name} PRIVATE KEMBRIX_PROJECT_VERSION="${PROJECT_VERSION}")
  # The tests read the program, and the manual page as the build wrote it.
  add_dependencies(${name} kembrix kembrix_installed_files)
endfunction()
kembrix_add_tests(kembrix_tests
  ${kembrix_host_tests}
  dos/errors_test.cpp
  dos/dos_path_test.cpp
  dos/path_resolver_test.cpp
  dos/path_starts_test.cpp
  dos/cp437_test.cpp
  settings/number_text_test.cpp
  settings/level_argument_test.cpp
  settings/configuration_test.cpp
  areas/area_file_test.cpp
  areas/listing_reader_test.cpp
  areas/measure_area_test.cpp
  display/number_field_test.cpp
  display/display_writer_test.cpp
  display/display_file_test.cpp
  console/text_console_test.cpp
  console/terminal_screen_test.cpp
  console/progress_screen_test.cpp
  app/diagnostics_test.cpp
  app/locations_table_test.cpp
  app/fault_walk_test.cpp
)
kembrix_add_tests(kembrix_thread_tests
  areas/area_lookahead_test.cpp
  app/run_test.cpp
  app/program_test.cpp
  ${kembrix_host_thread_tests}
  app/lookahead_run_test.cpp
)
# Every header compiles on its own: one generated source includes each, so
# a header that leans on what its includer happened to include first
# breaks this build. The sources are rewritten only when they change.
file(GLOB kembrix_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     app/*.h settings/*.h areas/*.h display/*.h console/*.h dos/*.h platform/*.h ${kembrix_host_folder}/*.h testing/*.h)
set(kembrix_header_sources)
foreach(header IN LISTS kembrix_headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${PROJECT_BINARY_DIR}/header_check/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n" @ONLY)
  list(APPEND kembrix_header_sources ${source})
endforeach()
add_library(kembrix_header_check OBJECT ${kembrix_header_sources})
target_link_libraries(kembrix_header_check PRIVATE kembrix_testing)
target_compile_definitions(kembrix_header_check PRIVATE
  KEMBRIX_PROJECT_VERSION="${PROJECT_VERSION}")
include(GoogleTest)
gtest_discover_tests(kembrix_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
gtest_discover_tests(kembrix_thread_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                     PROPERTIES LABELS threads)
# The program on a real terminal (a tmux pane of 80 x 25).
add_test(NAME TerminalInTmux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/console/terminal_tmux_test.sh
                 $<TARGET_FILE:kembrix> ${CMAKE_CURRENT_SOURCE_DIR}/examples)
set_tests_properties(TerminalInTmux PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
# The example units, as systemd reads them (skipped without systemd-analyze).
add_test(NAME ExampleSystemdUnits
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/systemd/verify_units.sh
                 $<TARGET_FILE:kembrix> ${PROJECT_BINARY_DIR}/examples)
set_tests_properties(ExampleSystemdUnits PROPERTIES SKIP_RETURN_CODE 77)
# The committed example BBS is what its generator writes (skipped without python3).
add_test(NAME ExampleBbsMatchesGenerator
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/check_example_bbs.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/examples)
set_tests_properties(ExampleBbsMatchesGenerator PROPERTIES SKIP_RETURN_CODE 77)
# The example's list as an independent renderer of the @X colour codes
# draws it for callers (skipped without ansilove).
add_test(NAME ExampleListAsCallersSeeIt
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/check_rendered_list.sh
                 $<TARGET_FILE:kembrix> ${CMAKE_CURRENT_SOURCE_DIR}/examples)
set_tests_properties(ExampleListAsCallersSeeIt PROPERTIES SKIP_RETURN_CODE 77)
# The manual page as man and mandoc read it (skipped without them).
add_test(NAME ManualPage
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_manual_page.sh
                 ${PROJECT_BINARY_DIR}/kembrix.1 ${PROJECT_BINARY_DIR}/kembrix.5)
set_tests_properties(ManualPage PROPERTIES SKIP_RETURN_CODE 77)
# An install under /opt/kbx, staged with DESTDIR: its pages and examples
# name only paths of that install (and the host's own).
add_test(NAME InstallUnderAnUnusualPrefix
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_install.sh ${CMAKE_COMMAND}
                 ${PROJECT_BINARY_DIR} /opt/kbx)
# The Debian package's version is the one declared above.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
  add_test(NAME DebianChangelogVersion
           COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
                   -DVERSION=${PROJECT_VERSION}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_changelog_version.cmake)
endif()
# Job control, echo, sizes, the prompt afterwards, NO_COLOR (tmux panes):
# one test for each manner_* function of the script, run in parallel.
set(kembrix_manners_script ${CMAKE_CURRENT_SOURCE_DIR}/console/terminal_manners_tmux_test.sh)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kembrix_manners_script})
file(STRINGS ${kembrix_manners_script} kembrix_manners REGEX "^manner_[a-z_]+\\(\\)")
list(TRANSFORM kembrix_manners REPLACE "^manner_([a-z_]+)\\(\\).*" "\\1")
if(NOT kembrix_manners)
  message(FATAL_ERROR "No manner_* function found in ${kembrix_manners_script}")
endif()
foreach(manner IN LISTS kembrix_manners)
  add_test(NAME TerminalMannersInTmux.${manner}
           COMMAND bash ${kembrix_manners_script} $<TARGET_FILE:kembrix>
                   ${CMAKE_CURRENT_SOURCE_DIR}/examples ${manner})
  set_tests_properties(TerminalMannersInTmux.${manner} PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endforeach()
if(WIN32)
  # What cannot run on this host still shows in the summary, not run, with
  # its reason and the label posix-only.
  list(APPEND kembrix_posix_only_tests
    "TerminalInTmux=a tmux pane is a POSIX terminal"
    "ExampleSystemdUnits=systemd units are for Linux hosts"
    "ExampleListAsCallersSeeIt=runs the program from a POSIX shell script"
    "InstallUnderAnUnusualPrefix=the Linux install layout"
  )
  foreach(manner IN LISTS kembrix_manners)
    list(APPEND kembrix_posix_only_tests
      "TerminalMannersInTmux.${manner}=job control, echo and sizes of a POSIX terminal")
  endforeach()
  foreach(entry IN LISTS kembrix_posix_only_tests)
    string(REGEX REPLACE "=.*" "" what "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" reason "${entry}")
    if(NOT TEST ${what})
      set(what "posix-only/${what}")
      add_test(NAME ${what} COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
    endif()
    set_tests_properties(${what} PROPERTIES LABELS posix-only DISABLED TRUE
                                            ENVIRONMENT "KEMBRIX_SKIP_REASON=${reason}")
  endforeach()
endif()
