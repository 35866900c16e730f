# Writes the manual pages' list of location numbers from dos/locations.h,
# on the build machine, whatever the target:
#   cmake -DHEADER=dos/locations.h -DOUTPUT=FILE -P location_list.cmake
# Each enumerator of `Location` with a number, in ascending order, becomes a
# man(7) tagged paragraph with the words locationWords() gives it. The
# header is read as text, so a cross build needs to run nothing it built;
# the LocationTable tests compare the list in the built page with the
# compiled table, so the two cannot drift apart.

file(READ "${HEADER}" header)

# The enumerators: "  name = 110," inside "enum class Location".
if(NOT header MATCHES "enum class Location : int {([^}]*)}")
  message(FATAL_ERROR "${HEADER}: no `enum class Location : int { ... }`")
endif()
set(enumeration "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[a-zA-Z]+ = [0-9]+" enumerators "${enumeration}")

# The words: "case Location::name:" followed by "return "words";".
if(NOT header MATCHES "locationWords\\(Location location\\) {(.*)")
  message(FATAL_ERROR "${HEADER}: no locationWords(Location location)")
endif()
set(body "${CMAKE_MATCH_1}")

set(numbers "")
foreach(enumerator IN LISTS enumerators)
  string(REGEX MATCH "^([a-zA-Z]+) = ([0-9]+)$" _ "${enumerator}")
  set(name "${CMAKE_MATCH_1}")
  set(number "${CMAKE_MATCH_2}")
  if(number EQUAL 0)
    continue()  # Location::none: no operation, no words
  endif()
  if(DEFINED words_${number})
    message(FATAL_ERROR "${HEADER}: location ${number} is given twice")
  endif()
  if(NOT body MATCHES "case Location::${name}:[ \n]*return \"([^\"\\\\]*)\";")
    message(FATAL_ERROR "${HEADER}: Location::${name} has no words of the form "
                        "`case Location::${name}: return \"...\";` (without \\ or \")")
  endif()
  if(CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "${HEADER}: Location::${name} has empty words")
  endif()
  # Kept apart from the list of numbers: words may hold a ";".
  set(words_${number} "${CMAKE_MATCH_1}")
  list(APPEND numbers ${number})
endforeach()
if(NOT numbers)
  message(FATAL_ERROR "${HEADER}: no location numbers found")
endif()
list(SORT numbers COMPARE NATURAL)

set(text "")
foreach(number IN LISTS numbers)
  string(APPEND text ".TP\n.B ${number}\n${words_${number}}\n")
endforeach()

# Written only when it changes, so the pages are not rewritten for nothing.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
