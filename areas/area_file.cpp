/*
 * Reads the area database as fixed-size records through the one global areas, which holds the open
 * file, the count and the record read last. One set of calls fills AreaRecordBuffer and then picks
 * fields out of it; readArea decodes a buffer of its own. They share one file position, so a
 * readArea between two readNextAreaRecord calls changes which record comes next. The file must be
 * open before rewindAreaFile, readAreaRecord or readNextAreaRecord is called.
 */
#include "areas/area_file.h"

#include <cstdio>

#include <cstring>
#include <utility>

#include "platform/dosfs.h"

AreaState areas;

void resetAreaState() {
  closeAreaFile();
  areas = AreaState{};
}

bool openAreaFile(const char* path) {
  areas.AreaFile = dosOpenRead(path);
  areas.AreaCount = countAreas();
  return areas.AreaFile != nullptr;
}

void closeAreaFile() {
  if (areas.AreaFile) std::fclose(areas.AreaFile);
  areas.AreaFile = nullptr;
}

int16_t countAreas() {
  if (!areas.AreaFile) return 0;
  std::fseek(areas.AreaFile, 0, SEEK_END);
  long long length = std::ftell(areas.AreaFile);
  std::fseek(areas.AreaFile, 0, SEEK_SET);
  // Division drops a trailing piece: 1000 bytes give 3 records, with 232 left over. The cap below
  // keeps a count such as 40000 from turning negative in int16_t.
  long long count = length / AreaRecordSize;
  return static_cast<int16_t>(count > 32767 ? 32767 : count);
}

void setAreaNumber(int number) { std::snprintf(areas.AreaNumberText, sizeof areas.AreaNumberText, "%d", number); }

int areaNumberValue(const char* text) {
  int value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return value;
}

void readAreaRecord(int n) {
  // Cleared so that a short read leaves zeros, not bytes of the previous record.
  std::memset(areas.AreaRecordBuffer, 0, sizeof areas.AreaRecordBuffer);
  std::fseek(areas.AreaFile, static_cast<long>(n - 1) * AreaRecordSize, SEEK_SET);
  std::size_t got = std::fread(areas.AreaRecordBuffer, 1, AreaRecordSize, areas.AreaFile);
  (void)got;
}

AreaRecord areaOfRecord(const uint8_t* record, std::string number) {
  AreaRecord area;
  area.number = std::move(number);
  // Byte 2 is the length and the text follows from byte 3; a length of 50 is cut to 40, ending at
  // byte 42, just before the path's length at 43.
  std::size_t n = record[2] > AreaNameMax ? AreaNameMax : record[2];
  area.name.assign(reinterpret_cast<const char*>(record) + 3, strnlen(reinterpret_cast<const char*>(record) + 3, n));
  area.downloadPathTooLong = record[43] > DownloadPathMax;
  n = area.downloadPathTooLong ? DownloadPathMax : record[43];
  area.downloadPath.assign(reinterpret_cast<const char*>(record) + 44, strnlen(reinterpret_cast<const char*>(record) + 44, n));
  area.cdRom = record[167] == 1;
  return area;
}

AreaRecord readArea(int n) {
  uint8_t record[AreaRecordSize] = {};
  if (areas.AreaFile && std::fseek(areas.AreaFile, static_cast<long>(n - 1) * AreaRecordSize, SEEK_SET) == 0) {
    std::size_t got = std::fread(record, 1, AreaRecordSize, areas.AreaFile);
    (void)got;  // a short record reads as zeros, as readAreaRecord takes it
  }
  return areaOfRecord(record, std::to_string(n));
}

AreaRecord chosenArea() { return areaOfRecord(areas.AreaRecordBuffer, areas.AreaNumberText); }

void rewindAreaFile() { std::fseek(areas.AreaFile, 0, SEEK_SET); }

bool readNextAreaRecord() {
  uint8_t record[AreaRecordSize];
  std::size_t got = std::fread(record, 1, AreaRecordSize, areas.AreaFile);
  // The shared buffer keeps the former record when no whole one is left.
  if (got < AreaRecordSize) return false;
  std::memcpy(areas.AreaRecordBuffer, record, AreaRecordSize);
  return true;
}

const char* takeAreaName() {
  std::size_t n = areas.AreaRecordBuffer[2];
  if (n > AreaNameMax) n = AreaNameMax;
  std::memcpy(areas.AreaName, areas.AreaRecordBuffer + 3, n);
  areas.AreaName[n] = 0;
  return areas.AreaName;
}

const char* takeDownloadPath() {
  std::size_t n = areas.AreaRecordBuffer[43];
  if (n > DownloadPathMax) n = DownloadPathMax;
  std::memcpy(areas.DownloadPath, areas.AreaRecordBuffer + 44, n);
  areas.DownloadPath[n] = 0;
  return areas.DownloadPath;
}

// Asks the raw length byte, since the copy in DownloadPath is already cut: 61 gives true, 60
// false.
bool downloadPathTooLong() { return areas.AreaRecordBuffer[43] > DownloadPathMax; }

bool isCdRomArea() { return areas.AreaRecordBuffer[167] == 1; }
