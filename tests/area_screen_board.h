// A board for the area selection screen tests: an area database in a scratch
// directory, every area with the same download directory, which holds an
// empty listing, and CD-ROM areas refused, so that a pass over a CD-ROM area
// ends at once with a message naming the area.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "areas/area_file.h"
#include "config/config.h"
#include "console/console.h"
#include "platform/headless.h"
#include "tests/test_support.h"

struct BoardArea {
  std::string name;
  uint8_t cdRom = 1;
};

inline std::vector<BoardArea> numberedAreas(int count) {
  std::vector<BoardArea> list;
  for (int n = 1; n <= count; ++n) list.push_back({"Area " + std::to_string(n)});
  return list;
}

struct AreaBoard {
  ScratchDir dir;
  explicit AreaBoard(const std::vector<BoardArea>& list, bool mouse = false, int trailingBytes = 0) {
    freshProgram();
    std::string path = dir.path + "/FILES/";
    std::filesystem::create_directory(path);
    writeFile(path + "DOZIDOD.AVO", "");
    std::string bytes;
    bytes.reserve(list.size() * AreaRecordSize + trailingBytes);
    for (const BoardArea& a : list) {
      bytes += areaRecord(a.name, path, a.cdRom);
    }
    bytes += std::string(trailingBytes, 'x');
    writeFile("QWFAREA.DAT", bytes);
    openAreaFile("QWFAREA.DAT");
    areas.AreaCount = countAreas();
    std::strcpy(programConfig.CdRomAnswer, "N");
    headless.mousePresent = mouse;
  }
  explicit AreaBoard(int count, bool mouse = false, int trailingBytes = 0)
      : AreaBoard(numberedAreas(count), mouse, trailingBytes) {}
  ~AreaBoard() { closeAreaFile(); }
};

// Runs the screen on the scripted input: true when it returned (Esc), false
// when it waited for input the script does not hold.
inline bool runScreen() {
  try {
    AreaSelectionScreen();
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

// Columns 6..74 of a row without the trailing blanks.
inline std::string messageText(int row) {
  std::string text = rowText(row, 6, 74);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a pass over a CD-ROM area leaves on the editor screen while it waits
// at " * Press A Key *".
inline std::string passedMessage(const std::string& number) {
  return "File Area #" + number + " is A Cd-Rom Area! * Press A Key *";
}

// The list row that carries the bar: 0 for none, -1 for more than one.
inline int barRow() {
  int found = 0;
  for (int r = 13; r <= 17; ++r)
    if (cellAttribute(7, r) == 0x5F) {
      if (found) return -1;
      found = r;
    }
  return found;
}
