#include "areas/area_file.h"

#include <cstdio>

#include <cstring>

#include "platform/dosfs.h"

AreaState areas;

void resetAreaState() {
  closeAreaFile();
  areas = AreaState{};
}

bool openAreaFile(const char* path) {
  areas.AreaFile = dosOpenRead(path);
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
  std::memset(areas.AreaRecordBuffer, 0, sizeof areas.AreaRecordBuffer);
  std::fseek(areas.AreaFile, static_cast<long>(n - 1) * AreaRecordSize, SEEK_SET);
  std::size_t got = std::fread(areas.AreaRecordBuffer, 1, AreaRecordSize, areas.AreaFile);
  (void)got;
}

void rewindAreaFile() { std::fseek(areas.AreaFile, 0, SEEK_SET); }

bool readNextAreaRecord() {
  uint8_t record[AreaRecordSize];
  std::size_t got = std::fread(record, 1, AreaRecordSize, areas.AreaFile);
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

bool downloadPathTooLong() { return areas.AreaRecordBuffer[43] > DownloadPathMax; }

bool isCdRomArea() { return areas.AreaRecordBuffer[167] == 1; }
