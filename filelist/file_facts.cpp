// Size and date of the listed file for its regenerated entry and the editor's
// file line.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>

#include "areas/area_file.h"
#include "filelist/area_pass.h"
#include "platform/dosfs.h"

namespace {
void setDate(unsigned month, unsigned day, int year) {
  FileFacts& facts = listState.fileFacts;
  facts.month = month;
  facts.day = day;
  char yearDigits[16];
  std::snprintf(yearDigits, sizeof yearDigits, "%04d", year);
  facts.yearText[0] = yearDigits[2];
  facts.yearText[1] = yearDigits[3];
  facts.yearText[2] = 0;
}

void setDateFromStamp(uint16_t stamp) {
  setDate((stamp >> 5) & 0x0F, stamp & 0x1F, 1980 + (stamp >> 9));
}

void setToday() {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  setDate(static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday), local.tm_year + 1900);
}

void setSize(long long length) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", length < 0 ? 0LL : length);
  std::string text = formatSize(digits);
  std::snprintf(listState.fileFacts.sizeText, sizeof listState.fileFacts.sizeText, "%s", text.c_str());
}
}  // namespace

std::string formatSize(const char* digits) {
  std::size_t n = std::strlen(digits);
  std::string text;
  if (n <= 3) {
    text = "0,";
    text.append(3 - n, '0');
    text += digits;
    return text;
  }
  std::size_t lead = n % 3 == 0 ? 3 : n % 3;
  text.append(digits, lead);
  for (std::size_t i = lead; i < n; i += 3) {
    text += ',';
    text.append(digits + i, 3);
  }
  return text;
}

void computeFileFacts(const char* fileName) {
  std::string path = std::string(areas.DownloadPath) + fileName;
  std::string host = hostPath(path);
  listState.absentPath.clear();
  FILE* file = host.empty() ? nullptr : std::fopen(host.c_str(), "rb");
  int openError = file ? 0 : errno;
  if (file) {
    struct stat st {};
    long long length = fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    uint16_t stamp = 0;
    if (fileDateStamp(file, stamp))
      setDateFromStamp(stamp);
    else
      setToday();
    std::fclose(file);
    setSize(length);
    return;
  }
  // A file the system will not open for us still has its length and date in
  // its directory entry; only a file that is not there at all gets 0,000.
  struct stat st {};
  uint16_t stamp = 0;
  bool absent = host.empty() || openError == ENOENT || openError == ENOTDIR;
  if (!absent && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (fatDateFromTime(static_cast<long long>(st.st_mtime), stamp))
      setDateFromStamp(stamp);
    else
      setToday();
    setSize(static_cast<long long>(st.st_size));
    return;
  }
  if (absent) listState.absentPath = path;
  setToday();
  setSize(0);
}
