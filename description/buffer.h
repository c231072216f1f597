// The description of the file in hand: 103 lines of at most 44 characters.
// Lines 0..99 are twenty pages of five; 100..102 take the extra information.
#pragma once
#include <cstdint>
#include <string>

#include "description/outcome.h"

constexpr int DescriptionLines = 103;
constexpr int DescriptionLineBytes = 45;
constexpr int DescriptionLineChars = 44;
constexpr int EditorLines = 100;
constexpr int EditorPages = 20;
constexpr int LinesPerPage = 5;
// Screen cells of the editing block: rows 16..20, columns 35..78.
constexpr int EditorTopRow = 16;
constexpr int EditorBottomRow = 20;
constexpr int EditorLeftColumn = 35;
constexpr int EditorRightColumn = 78;

// Joined: the file's lines run on as one text; LineByLine: a buffer line per
// line of the file, cut at 44; Wrapped: the same, a long line continued on
// the next buffer line.
enum DescriptionFormat : int16_t { Joined = 0, LineByLine = 1, Wrapped = 2 };

// A description's lines as the buffer holds them, NUL-padded.
using DescriptionText = char[DescriptionLines][DescriptionLineBytes];

struct DescriptionState {
  DescriptionText DescriptionBuffer = {};
  int16_t editorPage = 0;      // page the editor shows, 0..19
  int16_t firstShownLine = 0;  // line on screen row 16; 5 * editorPage
  int16_t descriptionFormat = LineByLine;  // format of the next load
  int16_t lineFormat = LineByLine;  // the run's line format, which F3 turns back to from Joined
  char archiveExtension[16] = {};  // from the first "." of the file name
  char fileName[16] = {};  // listed name of the file in hand, as the editor got it
  std::string archivePath;  // its DOS path (download path and name), as the editor got it
  // The words the editor was opened with in place of the archive's (the
  // entry as a listing holds it); F3 and F6 load them again.
  bool textGiven = false;
  std::string givenText;
  // The working directory's description files were removed, and no
  // unpacker has run there since.
  bool workingDirectoryClean = false;
  // Why the last extraction on the screen gave its description or none,
  // and the unpacker it ran ("" for none or an in-process read).
  ExtractionOutcome lastOutcome = ExtractionOutcome::NotAnArchive;
  const char* lastUnpacker = "";
};
extern DescriptionState description;
void resetDescriptionState();

void clearDescription();
bool currentLineEmpty();
bool lineAboveEmpty();
bool currentPageIncomplete();
bool previousPageIncomplete();
void turnPageForward();
void turnPageBack();
void showDescriptionPage();
void showLineRangeMessage();
