// The board's area database: 256-byte records, read only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int AreaRecordSize = 256;
constexpr int AreaNameMax = 40;
constexpr int DownloadPathMax = 60;

struct AreaState {
  FILE* AreaFile = nullptr;        // open read-only for the whole run
  int16_t AreaCount = 0;           // whole records in the AreaFile
  uint8_t AreaRecordBuffer[AreaRecordSize] = {};  // the record read last
  char AreaName[AreaNameMax + 1] = {};            // name of that record
  char DownloadPath[DownloadPathMax + 1] = {};    // download directory prefix
  // chosen area's number; "***" before any. Typed numbers have three digits
  // at most; a pick from a list row on a board above 999 areas needs five.
  char AreaNumberText[6] = "***";
  int DigitCount = 0;              // digits of the current entry, 0..3
  int CurrentAreaPage = 0;         // list page drawn last, 0 before any
  int RowsOnPage = 5;              // area rows on the page drawn last
  bool ListShown = false;          // a list page is on screen
  bool AreaChosen = false;         // the area screen left its loop for a pass
};
extern AreaState areas;

// One area of the database as a value: what a pass or a command takes of
// its record.
struct AreaRecord {
  std::string number;        // as chosen: typed digits as typed ("007"), else the value's digits
  std::string name;          // cut at AreaNameMax
  std::string downloadPath;  // the directory prefix, cut at DownloadPathMax
  // The record's path is longer than a prefix may be: cut, it could name
  // another directory, so such an area is never processed.
  bool downloadPathTooLong = false;
  bool cdRom = false;
};
// The fields of a 256-byte record, with the number it is known by.
AreaRecord areaOfRecord(const uint8_t* record, std::string number);
// Area n (1-based) of the open database; AreaRecordBuffer is left as it is.
AreaRecord readArea(int n);
// The area the selection screen chose: AreaRecordBuffer and AreaNumberText.
AreaRecord chosenArea();
void resetAreaState();

// Opens the database read-only and counts its areas; false when it cannot
// be opened.
bool openAreaFile(const char* path);
void closeAreaFile();
// Whole records in the open database.
int16_t countAreas();
// Reads area n (1-based) into AreaRecordBuffer.
void readAreaRecord(int n);
// The chosen area's number, between its value and AreaNumberText: the
// value is the text's leading digits ("***" and "" give 0).
void setAreaNumber(int number);
int areaNumberValue(const char* text);
// Reading in file order: back to the start, then the next record; false when
// the read returned no bytes. A trailing piece shorter than a record is not
// taken as a record.
void rewindAreaFile();
bool readNextAreaRecord();
// Copies of the fields of AreaRecordBuffer; lengths above the limits are cut.
const char* takeAreaName();
const char* takeDownloadPath();
// The record's download path is longer than a prefix may be: cut, it could
// name another directory, so such an area is never processed.
bool downloadPathTooLong();
bool isCdRomArea();
