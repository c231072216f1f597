// Size and date of the listed file for its regenerated entry and the editor's
// file line.
#include "filelist/file_facts.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dosfs.h"

namespace {
// The digits grouped in threes into out, which has room for n + n / 3 + 5
// characters; returns how many were written.
std::size_t groupDigits(const char* digits, std::size_t n, char* out) {
  char* start = out;
  if (n <= 3) {
    *out++ = '0';
    *out++ = ',';
    for (std::size_t k = n; k < 3; ++k) *out++ = '0';
  }
  std::size_t lead = n <= 3 ? n : (n % 3 == 0 ? 3 : n % 3);
  for (std::size_t k = 0; k < lead; ++k) *out++ = digits[k];
  for (std::size_t i = lead; i < n; i += 3) {
    *out++ = ',';
    for (std::size_t k = 0; k < 3; ++k) *out++ = digits[i + k];
  }
  return static_cast<std::size_t>(out - start);
}

void setDate(FileFacts& facts, unsigned month, unsigned day, int year) {
  facts.month = month;
  facts.day = day;
  // The third and fourth digit of the year written with four digits.
  if (year >= 0 && year <= 9999) {
    facts.yearText[0] = static_cast<char>('0' + year / 10 % 10);
    facts.yearText[1] = static_cast<char>('0' + year % 10);
  } else {
    char yearDigits[16];
    std::snprintf(yearDigits, sizeof yearDigits, "%04d", year);
    facts.yearText[0] = yearDigits[2];
    facts.yearText[1] = yearDigits[3];
  }
  facts.yearText[2] = 0;
}

void setDateFromStamp(FileFacts& facts, uint16_t stamp) {
  setDate(facts, (stamp >> 5) & 0x0F, stamp & 0x1F, 1980 + (stamp >> 9));
}

void setToday(FileFacts& facts) {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  setDate(facts, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday), local.tm_year + 1900);
}

void setSize(FileFacts& facts, long long length) {
  char digits[24];
  std::size_t n = sizeof digits - 1;
  digits[n] = 0;
  unsigned long long value = length < 0 ? 0ULL : static_cast<unsigned long long>(length);
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  // at most 20 digits: 26 characters of the 32
  char* text = facts.sizeText;
  text[groupDigits(digits + n, sizeof digits - 1 - n, text)] = 0;
}
}  // namespace

std::string formatSize(const char* digits) {
  std::size_t n = std::strlen(digits);
  std::string text(n + n / 3 + 5, '\0');
  text.resize(groupDigits(digits, n, text.data()));
  return text;
}

namespace {
// The download path and the name, cut where the path buffer ends.
void formListedFilePath(const std::string& downloadPath, const char* fileName, std::string& path) {
  path.assign(downloadPath).append(fileName);
  if (path.size() > static_cast<std::size_t>(ArchivePathMax)) path.resize(ArchivePathMax);
}
}  // namespace

std::string listedFilePath(const std::string& downloadPath, const char* fileName) {
  std::string path;
  formListedFilePath(downloadPath, fileName, path);
  return path;
}

void computeFileFacts(const std::string& downloadPath, const char* fileName, FileLook& look) {
  // Formed in the look's own string: no allocation per entry.
  formListedFilePath(downloadPath, fileName, look.path);
  ListedFile file = lookUpListedFile(look.path);
  look.plain = file.plain;
  look.unknown = file.unknown;
  if (!file.plain) {
    // Only a file that is there has a length and a date of its own.
    setToday(look.facts);
    setSize(look.facts, 0);
    return;
  }
  uint16_t stamp = 0;
  if (fatDateFromTime(file.modified, stamp))
    setDateFromStamp(look.facts, stamp);
  else
    setToday(look.facts);
  setSize(look.facts, file.length);
}
