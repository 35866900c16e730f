# cmake -DCHANGELOG=debian/changelog -DVERSION=x.y -P check_changelog_version.cmake
# Fails unless the newest entry of the Debian changelog is for VERSION.
file(STRINGS "${CHANGELOG}" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^kembrix \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line names no version: ${first_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at version ${CMAKE_MATCH_1}, the project at ${VERSION}: "
                      "add a changelog entry for ${VERSION}")
endif()
message(STATUS "debian/changelog and the project are both at version ${VERSION}")
