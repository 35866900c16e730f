# Writes the files that name where Kembrix is installed: the manual pages and
# the cron and systemd examples, from their templates. Run at build time for
# the build tree and again at install time for the prefix actually installed
# to, so the examples always start the program that was installed.
#   cmake -DSETTINGS=FILE -DOUTPUT_DIR=DIR -DPREFIX=PREFIX -P configure_installed_files.cmake
# SETTINGS, written by the configure step, sets BINDIR, MANDIR and DOCDIR
# (relative to PREFIX unless absolute), VERSION, LOCATIONS (the location
# list for the manual) and TEMPLATES (template, output, template, output...;
# outputs relative to OUTPUT_DIR). Only the tokens below are replaced: the
# manual quotes display macros such as @CLS@, which look like CMake's
# @VARIABLE@.
include("${SETTINGS}")
string(REGEX REPLACE "/+$" "" PREFIX "${PREFIX}")  # "/" joins as "/bin", not "//bin"
foreach(dir BINDIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(full_${dir} "${${dir}}")
  else()
    set(full_${dir} "${PREFIX}/${${dir}}")
  endif()
endforeach()
file(READ "${LOCATIONS}" location_list)

list(LENGTH TEMPLATES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET TEMPLATES ${i} template)
  list(GET TEMPLATES ${j} output)
  file(READ "${template}" text)
  string(REPLACE "@KEMBRIX_VERSION@" "${VERSION}" text "${text}")
  string(REPLACE "@KEMBRIX_BINDIR@" "${full_BINDIR}" text "${text}")
  string(REPLACE "@KEMBRIX_MANDIR@" "${full_MANDIR}" text "${text}")
  string(REPLACE "@KEMBRIX_DOCDIR@" "${full_DOCDIR}" text "${text}")
  string(REPLACE "@KEMBRIX_LOCATIONS@\n" "${location_list}" text "${text}")
  if(text MATCHES "@KEMBRIX_[A-Z]+@")
    message(FATAL_ERROR "${template}: ${CMAKE_MATCH_0} is not a token this script replaces")
  endif()
  file(WRITE "${OUTPUT_DIR}/${output}" "${text}")
endforeach()
