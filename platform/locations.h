#pragma once

// Every operation of the program that can fail has one fixed location number.
// A sysop who reports "Error 76 at pgm-ctr: 410" names exactly one of these.
// Numbers are never reused or renumbered; new operations get new numbers.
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

  // Display file
  displayCreate = 410,
  displayWrite = 420,
  displayClose = 430,
  displayLock = 440,
  displayTruncate = 450,

  // Console
  consoleSetForeground = 510,
  consoleSetColours = 520,
  consoleMoveTo = 530,
  consolePause = 540,
};
