// The four formats of the file list, written as the list is read: the list
// opens, each area opens, its entries follow one by one, the list closes.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "lists/entries.h"
#include "lists/lists.h"

// What the list shows of one area.
struct AreaSummary {
  ExportArea area;
  bool readable = false;         // its listing could be read
  unsigned long long files = 0;  // entries the list shows
  ByteTotal bytes = 0;           // their sizes together, exact however many
};

struct ListWriter {
  FILE* out = nullptr;
  ListFormat format = ListFormat::Text;
  bool glyphs = false;         // bytes written as the UTF-8 of their code page 437 glyphs
  const char* lineEnd = "\n";  // CR LF for the callers' text file
  int newDays = -1;
  bool firstArea = true;       // json: no comma before the first area
  bool firstFile = true;       // json: no comma before the first file of an area
  std::string text;            // what is being put together for one write
};

ListWriter makeListWriter(const ListRequest& request, FILE* out);
void beginList(ListWriter& w, const std::vector<AreaSummary>& areas);
void beginArea(ListWriter& w, const AreaSummary& area);
void writeListedEntry(ListWriter& w, const ListedEntry& entry, bool onDisk);
void endArea(ListWriter& w);
void endList(ListWriter& w, const AreaSummary& total, std::size_t areaCount);

// Code page 437 bytes as the UTF-8 of their glyphs: no control byte stays.
void appendGlyphs(std::string& out, const std::string& bytes);
std::string glyphText(const std::string& bytes);
