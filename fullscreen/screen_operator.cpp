// The full-screen operator: the description editor for files that are
// there, the missing-file prompt for those that are not.
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "description/buffer.h"
#include "description/editor.h"
#include "filelist/file_facts.h"
#include "fullscreen/description_screen.h"
#include "filelist/pass.h"
#include "fullscreen/screen_operator.h"

namespace {
void showMessage(const char* text) {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  writeText("%s", text);
}

void appendTwoDigits(std::string& line, unsigned value) {
  line += static_cast<char>('0' + value / 10 % 10);
  line += static_cast<char>('0' + value % 10);
}

// Row 16 of the editor: the file's name, size and date, laid out as
// "%-12s%9s  %02u-%02u-%s " without a formatter on every entry (month and
// day are fields of four and five bits).
std::string fileLine(const EntryInHand& entry) {
  std::string line = entry.name;
  if (line.size() < 12) line.resize(12, ' ');
  std::size_t sizeLength = std::strlen(entry.facts.sizeText);
  if (sizeLength < 9) line.append(9 - sizeLength, ' ');
  line.append(entry.facts.sizeText).append("  ");
  appendTwoDigits(line, entry.facts.month);
  line += '-';
  appendTwoDigits(line, entry.facts.day);
  line.append("-").append(entry.facts.yearText).append(" ");
  return line;
}

EntryDecision decided(KeyCode key) {
  if (key == Key::F2) return saveWords(description.DescriptionBuffer);
  if (key == Key::F10) return {EntryAction::Stop};
  return {EntryAction::LeaveOut};
}

// The editor block holds the missing file's name only, so that nothing on
// the screen belongs to the file before it while a question is open.
void showMissingName(const char* name) {
  clearEditorBlock();
  moveCursor(2, 16);
  writeBoardText("%s", name);
}

// A key the question or prompt does not name rings (each its own bell, also
// when typed ahead) and is not taken: a stray key never decides an entry.
void refuseKey() {
  writeText("\a");
  refreshScreen();
}

bool sayYes(KeyCode key) { return key == Key::Enter || keyChar(key) == 'y' || keyChar(key) == 'Y'; }
bool sayNo(KeyCode key) { return key == Key::Esc || keyChar(key) == 'n' || keyChar(key) == 'N'; }

// The first answer says whether missing files go without asking.
void askAutoRemoveOnce(MissingFileAnswers& answers, const char* name) {
  if (!answers.askAutoRemove) return;
  showMissingName(name);
  showMessage("Automatically Remove Files NOT in Download Directory? [Y/n]");
  for (;;) {
    KeyCode answer = waitKey();
    if (sayYes(answer) || sayNo(answer)) {
      answers.autoRemove = sayYes(answer);
      break;
    }
    refuseKey();
  }
  answers.askAutoRemove = false;
}

// Only the keys the prompt names: Esc, F2, F10 and F3.
KeyCode promptKey() {
  for (;;) {
    KeyCode key = waitKey();
    if (key == Key::Esc || key == Key::F2 || key == Key::F10 || key == Key::F3) return key;
    refuseKey();
  }
}

struct ScreenOperator final : PassOperator {
  MissingFileAnswers answers;  // asked once a run

  void areaOpened(const char* number, const char* name, bool cdRom) override {
    setForeground(15);
    moveCursor(7, 12);
    writeText("%3s", number);
    moveCursor(13, 12);
    writeBoardText("%-40s", name);
    moveCursor(56, 12);
    writeText("%s", cdRom ? "TRUE " : "FALSE");
  }

  void lineSkipped(const char* name) override {
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    setForeground(15);
    writeBoardText("Skipping %s", name);
  }

  EntryDecision existingFile(const EntryInHand& entry) override {
    KeyCode key = editDescription(entry.name, fileLine(entry), entry.archivePath);
    // Esc skips the file: its entry stays as the listing has it.
    if (key == Key::Esc) return {EntryAction::Keep};
    if (key != 0) return decided(key);
    // a locked description was found: "NOT found" would be false
    showMessage(description.lastOutcome == ExtractionOutcome::ArchiveEncrypted
                    ? "FILE_ID.DIZ or DESC.SDI Is Encrypted...keeping old description!"
                    : "FILE_ID.DIZ or DESC.SDI NOT found...keeping old description!");
    return {EntryAction::Keep};
  }

  EntryDecision missingFile(const EntryInHand& entry) override {
    askAutoRemoveOnce(answers, entry.name);
    if (answers.autoRemove) {
      clearMessageLines(22, 23);
      moveCursor(6, 22);
      writeBoardText("%s Removed from DOZIDOD.AVO!", entry.name);
      return {EntryAction::LeaveOut};
    }
    showMissingName(entry.name);
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    writeBoardText("%s NOT Found In Download Directory", entry.name);
    moveCursor(6, 23);
    writeText("Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove");
    switch (promptKey()) {
      case Key::F2:
        return {EntryAction::Keep};
      case Key::F10:
        // The pass completes the new listing from the backup and lets go of
        // both listings; the shutdown closes the area file.
        return {EntryAction::Stop};
      case Key::F3:
        showMessage("Starting Auto Removal Of Files NOT found in Download Directory");
        answers.autoRemove = true;
        return {EntryAction::LeaveOut};
      default:  // Esc
        return {EntryAction::LeaveOut};
    }
  }

  EntryDecision newFile(const EntryInHand& entry) override { return decided(editNewFile(entry.name, fileLine(entry), entry.archivePath)); }
};
ScreenOperator onScreen;
}  // namespace

PassOperator& screenOperator() { return onScreen; }

MissingFileAnswers& missingFileAnswers() { return onScreen.answers; }

void resetScreenOperator() { missingFileAnswers() = MissingFileAnswers{}; }
