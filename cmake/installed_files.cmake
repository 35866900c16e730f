# The files that name where Kembrix is installed: the manual pages and the
# cron and systemd examples, written from their templates. The build writes
# them for the build tree, for the configured prefix:
#   cmake -DSETTINGS=FILE -DOUTPUT_DIR=DIR -DPREFIX=PREFIX -P installed_files.cmake
# and the install writes them again for the prefix it installs to (cmake
# --install --prefix included) and installs them, through
# kembrix_install_written_files() in the install script.
#
# SETTINGS, written by the configure step, sets BINDIR, MANDIR and DOCDIR
# (relative to the prefix unless absolute), VERSION, LOCATIONS (the location
# list for the manual), TEMPLATES and OUTPUTS (what each template becomes,
# relative to the output directory: kembrix.N for a manual page of section
# N, examples/NAME for an example). Only the tokens below are
# replaced: the manual quotes display macros such as @CLS@, which look like
# CMake's @VARIABLE@.

# A directory of the install, absolute.
function(kembrix_full_dir out prefix dir)
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")  # "/" joins as "/bin", not "//bin"
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Writes every output below `output_dir` for `prefix`.
function(kembrix_write_installed_files settings output_dir prefix)
  include("${settings}")
  kembrix_full_dir(bindir "${prefix}" "${BINDIR}")
  kembrix_full_dir(mandir "${prefix}" "${MANDIR}")
  kembrix_full_dir(docdir "${prefix}" "${DOCDIR}")
  file(READ "${LOCATIONS}" location_list)
  foreach(template output IN ZIP_LISTS TEMPLATES OUTPUTS)
    file(READ "${template}" text)
    string(REPLACE "@KEMBRIX_VERSION@" "${VERSION}" text "${text}")
    string(REPLACE "@KEMBRIX_BINDIR@" "${bindir}" text "${text}")
    string(REPLACE "@KEMBRIX_MANDIR@" "${mandir}" text "${text}")
    string(REPLACE "@KEMBRIX_DOCDIR@" "${docdir}" text "${text}")
    string(REPLACE "@KEMBRIX_LOCATIONS@\n" "${location_list}" text "${text}")
    if(text MATCHES "@KEMBRIX_[A-Z]+@")
      message(FATAL_ERROR "${template}: ${CMAKE_MATCH_0} is not a token this script replaces")
    endif()
    file(WRITE "${output_dir}/${output}" "${text}")
  endforeach()
endfunction()

# In the install script: writes the files for CMAKE_INSTALL_PREFIX into a
# temporary directory (not the build tree, which an install by root would
# leave files of root's in) and installs them, DESTDIR and the install
# manifest honoured by file(INSTALL).
function(kembrix_install_written_files settings)
  set(tmp "$ENV{TMPDIR}")
  if(tmp STREQUAL "")
    set(tmp /tmp)
  endif()
  string(RANDOM LENGTH 12 name)
  set(staging "${tmp}/kembrix-install-${name}")
  file(MAKE_DIRECTORY "${staging}/examples")
  kembrix_write_installed_files("${settings}" "${staging}" "${CMAKE_INSTALL_PREFIX}")
  include("${settings}")
  kembrix_full_dir(mandir "${CMAKE_INSTALL_PREFIX}" "${MANDIR}")
  kembrix_full_dir(docdir "${CMAKE_INSTALL_PREFIX}" "${DOCDIR}")
  foreach(output IN LISTS OUTPUTS)
    if(output MATCHES "^kembrix\\.([0-9])$")
      set(destination "${mandir}/man${CMAKE_MATCH_1}")
    else()
      set(destination "${docdir}/examples")
    endif()
    file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${staging}/${output}")
  endforeach()
  file(REMOVE_RECURSE "${staging}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kembrix_write_installed_files("${SETTINGS}" "${OUTPUT_DIR}" "${PREFIX}")
endif()
