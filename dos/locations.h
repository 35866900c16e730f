#pragma once

#include <string_view>

namespace kembrix {

// Every operation of the program that can fail has one fixed location number.
// A sysop who reports "Error 76 at pgm-ctr: 410" names exactly one of these.
// Numbers are never reused or renumbered; new operations get new numbers, and
// words of their own in locationWords() below.
enum class Location : int {
  none = 0,  // no location known (out of memory); the report omits it

  // Configuration (KEMBRIX.CFG)
  configurationLookup = 110,
  configurationOpen = 120,
  configurationRead = 130,
  configurationClose = 140,
  configurationLineTooLong = 150,

  // Area database (mwork\farea.dat)
  databaseOpen = 210,
  databaseReadLevel = 220,
  databaseReadName = 230,
  databaseLength = 240,
  databaseReadDirectory = 250,
  databaseReadListingPath = 260,
  databaseClose = 270,

  // Area measurement
  listingLookup = 310,
  listingOpen = 320,
  listingRead = 330,
  listingClose = 340,
  areaDirectoryOpen = 350,
  areaFileLookup = 360,

  // Display file. 430 (closing it) and 450 (cutting it to length 0) were
  // operations on the old file, which is no longer written in place.
  displayCreate = 410,
  displayWrite = 420,
  displayLock = 440,
  displayOwnership = 460,
  displaySync = 470,
  displayReplace = 480,

  // Console
  consoleSetForeground = 510,
  consoleSetColours = 520,
  consoleMoveTo = 530,
  consolePause = 540,
};

// The number a report shows for a location.
[[nodiscard]] constexpr int locationNumber(Location location) { return static_cast<int>(location); }

// What the operation at a location was doing, in the words a standard-error
// line gives after "error N at pgm-ctr: L: ". The switch has no default, so
// the build (-Wswitch -Werror) refuses a location that has no words. A number
// that is not a location has no words (empty).
[[nodiscard]] constexpr std::string_view locationWords(Location location) {
  switch (location) {
    case Location::none:
      return "";
    case Location::configurationLookup:
      return "looking up KEMBRIX.CFG";
    case Location::configurationOpen:
      return "opening KEMBRIX.CFG";
    case Location::configurationRead:
      return "reading KEMBRIX.CFG";
    case Location::configurationClose:
      return "closing KEMBRIX.CFG";
    case Location::configurationLineTooLong:
      return "reading KEMBRIX.CFG: line 1 or 2 is longer than 32750 bytes";
    case Location::databaseOpen:
      return "opening the area database";
    case Location::databaseReadLevel:
      return "reading an area's security level";
    case Location::databaseReadName:
      return "reading an area's name";
    case Location::databaseLength:
      return "finding the length of the area database";
    case Location::databaseReadDirectory:
      return "reading an area's directory";
    case Location::databaseReadListingPath:
      return "reading an area's listing path";
    case Location::databaseClose:
      return "closing the area database";
    case Location::listingLookup:
      return "looking up the area's listing";
    case Location::listingOpen:
      return "opening the area's listing";
    case Location::listingRead:
      return "reading the area's listing";
    case Location::listingClose:
      return "closing the area's listing";
    case Location::areaDirectoryOpen:
      return "opening the area's directory";
    case Location::areaFileLookup:
      return "looking up a file the listing names";
    case Location::displayCreate:
      return "creating the display file";
    case Location::displayWrite:
      return "writing the display file";
    case Location::displayLock:
      return "locking the display file against another run";
    case Location::displayOwnership:
      return "giving the new display file the old one's owner, group and mode";
    case Location::displaySync:
      return "putting the new display file on the disk";
    case Location::displayReplace:
      return "putting the new display file in the old one's place";
    case Location::consoleSetForeground:
      return "setting the screen's foreground colour";
    case Location::consoleSetColours:
      return "setting the screen's colours";
    case Location::consoleMoveTo:
      return "moving the screen's cursor";
    case Location::consolePause:
      return "pausing the screen";
  }
  return "";
}

}  // namespace kembrix
