// Read-only exports of the board's listings: file lists for callers and the
// web, and the files the board lists more than once. Nothing is written on
// the board, nothing is locked, no terminal is needed.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

enum class ListFormat { Text, Utf8, Json, Html };
enum class ListSort { Listing, Name, Date, Size };

// The areas to read: the area database is open (areas/area_file.h).
struct ExportBoard {
  std::string displayPath;  // directory prefix of CD-ROM listings (configuration line 2)
  std::vector<int> areas;   // area numbers, ascending, each once
};

struct ListRequest {
  ListFormat format = ListFormat::Text;
  ListSort sort = ListSort::Listing;
  int newDays = -1;       // only entries dated within the last newDays days; -1 for all
  bool onDisk = false;    // entries whose file is not in the download directory are left out
  bool terminal = false;  // the output is a terminal: the text format is written as glyphs
};

// The file list to `out`. 0 when every area was listed, 1 when an area's
// listing could not be read or the output could not be written (each said
// on stderr).
int writeFileList(const ExportBoard& board, const ListRequest& request, FILE* out);
// Every name that more than one entry lists, or with byContent every set of
// two or more files of equal size and CRC-32, whatever their names (a file
// that several entries name is one file). 0 when there are
// none, 1 when there are, 2 when a listing could not be read.
int writeDuplicates(const ExportBoard& board, bool byContent, FILE* out);
