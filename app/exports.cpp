// The read-only exports from the command line: the board's configuration
// and area database opened as for the batch pass, the areas chosen, the
// work handed to lists/.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/board_open.h"
#include "app/command_line.h"
#include "app/program.h"
#include "areas/area_file.h"
#include "config/config.h"
#include "lists/lists.h"

namespace {
// A name without a match gives Text, so the plain form needs no test of its own.
ListFormat formatNamed(const std::string& name) {
  if (name == "utf8") return ListFormat::Utf8;
  if (name == "json") return ListFormat::Json;
  if (name == "html") return ListFormat::Html;
  return ListFormat::Text;
}

ListSort sortNamed(const std::string& name) {
  if (name == "name") return ListSort::Name;
  if (name == "date") return ListSort::Date;
  if (name == "size") return ListSort::Size;
  return ListSort::Listing;
}

// Duplicates leaves before a request is built: it needs just the board and byContent. In both
// modes the writer's result becomes the exit status.
int runChosen(const CommandLine& line, const ExportBoard& board) {
  if (line.mode == RunMode::Duplicates) return writeDuplicates(board, line.byContent, stdout);
  ListRequest request;
  request.format = formatNamed(line.listFormat);
  request.sort = sortNamed(line.listSort);
  request.newDays = line.newDays;
  request.onDisk = line.onDisk;
  // Descriptor 1 is where stdout writes, so this is false when the list goes to a pipe or a file.
  request.terminal = isatty(1);
  return writeFileList(board, request, stdout);
}
}  // namespace

int runExport(const CommandLine& line) {
  // 1 means "found some" for --duplicates: trouble is 2 there.
  const int trouble = line.mode == RunMode::Duplicates ? 2 : 1;
  const char* configPath = line.configPath.empty() ? DefaultConfigName : line.configPath.c_str();
  BoardOpening opening = openBoard(configPath);
  if (opening.failure != BoardOpening::Opened) {
    // the exports have always named the file alone
    std::fprintf(stderr, "rezevori: Error Opening %s!\n", opening.path.c_str());
    return trouble;
  }
  ExportBoard board;
  board.displayPath = programConfig.DisplayPath;
  std::string error;
  int status = 2;
  if (!parseAreaList(line.areas, areas.AreaCount, board.areas, error))
    std::fprintf(stderr, "rezevori: %s\n%s", error.c_str(), usageLine().c_str());
  else
    status = runChosen(line, board);
  closeAreaFile();
  return status;
}
