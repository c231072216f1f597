#include <cstdio>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "console/input.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"
#include "platform/file_replace.h"

namespace {
void clearRowFrom(int column, int row) {
  moveCursor(column, row);
  clearToLineEnd();
}

// The terminal is raw, so Ctrl-C comes as a key: it ends the dialog before
// anything is written, as the signal would.
void endIfCancelled(const LineInput& answer, const char* path) {
  if (!answer.cancelled) return;
  setClosingText(std::string(path) + ": ended by Ctrl-C; nothing written.", true);
  endProgram(1);
}

// Answers refuse control bytes: a line feed or Ctrl-Z stored in one would
// split the three-line file, and the next start would read the wrong values.
char askOneCharacter(const char* path) {
  LineInput answer;
  answer.maximum = 2;
  readLine(answer, true);
  endIfCancelled(answer, path);
  return answer.text[0];
}

std::string askPath(const char* path) {
  LineInput answer;
  answer.maximum = 66;
  std::string text = readLine(answer, true);
  endIfCancelled(answer, path);
  return text;
}

[[noreturn]] void failOpen(const char* path) {
  setForeground(0x8E);
  moveCursor(1, 12);
  writeBoardText("\a\aError Opening %s!\a\a", path);
  setForeground(0x0F);
  setClosingText(std::string("Error Opening ") + path + "!", true);
  endProgram(1);
}
}  // namespace

namespace {
// Asked before anything else when the file is there: N ends the dialog.
void askToOverwrite(const char* path) {
  setForeground(0x8E);
  clearRowFrom(1, 11);
  writeBoardText("\a\a%s already exists!\a\a", path);
  setForeground(0x0F);
  for (;;) {
    clearRowFrom(1, 12);
    writeText("Do you wish to Overwrite it? [Y/N]:  ");
    char answer = upperAscii(askOneCharacter(path));
    if (answer == 'N') {
      setClosingText(std::string(path) + " already exists; nothing written.", false);
      endProgram(0);
    }
    if (answer == 'Y') return;
  }
}

// The three lines as the sysop answers them: area database, display path,
// CD-ROM answer.
std::string askThreeAnswers(const char* path) {
  setForeground(0x0C);
  clearRowFrom(1, 10);
  writeText("Enter Path to Qwfarea.dat");
  setForeground(0x0F);
  writeText(" [i.e.  C:\\QW\\QWFAREA.DAT] ");
  setForeground(0x0C);
  writeText("(1-65 Characters):");
  clearRowFrom(1, 11);
  std::string text = askPath(path) + "\r\n";

  setForeground(0x0E);
  clearRowFrom(1, 10);
  writeText("Enter Path to Qwfiles.<x>");
  setForeground(0x0F);
  writeText(" [i.e.  C:\\QW\\DISPLAY\\] ");
  setForeground(0x0E);
  writeText("(1-65 Characters):");
  clearRowFrom(1, 11);
  text += askPath(path) + "\r\n";

  setForeground(0x0C);
  clearRowFrom(1, 10);
  writeText("Include CD-ROM Areas? [Y/N]:");
  clearRowFrom(1, 11);
  char cdRom = askOneCharacter(path);
  if (cdRom) text += cdRom;
  return text + "\r\n";
}

[[noreturn]] void failWrite(const char* path) {
  setForeground(0x8E);
  moveCursor(1, 12);
  writeBoardText("\a\aError Writing %s!\a\a", path);
  setForeground(0x0F);
  setClosingText(std::string("Error Writing ") + path + "!", true);
  endProgram(1);
}
}  // namespace

// An existing file is changed only once all three answers are in: an
// interrupted dialog leaves the sysop's configuration as it was.
void createConfiguration(const char* path) {
  clearRowFrom(1, 9);
  clearRowFrom(26, 10);
  writeText("Configuration File Creation!");

  if (FILE* existing = dosOpenRead(path)) {
    std::fclose(existing);
    askToOverwrite(path);
  }
  clearRowFrom(1, 11);
  clearRowFrom(1, 12);

  WriteCheck check = checkWritable(path);
  if (!check.writable) failOpen(path);
  std::string text = askThreeAnswers(path);
  if (!replaceWholeFile(check, text)) failWrite(path);

  moveCursor(1, 20);
  setForeground(0x0F);
  writeBoardText("All Done....Program Usage:  REZEVORI %s", path);
  setClosingText(std::string("All Done....Program Usage:  REZEVORI ") + path, false);
  endProgram(0);
}
