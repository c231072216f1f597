// Description lists that come with a CD-ROM or from other board software:
// FILES.BBS, PCBoard-style DIR lists (00-INDEX.TXT, FILES.PCB) and
// DESCRIPT.ION, read into one name and its lines each.
#pragma once
#include <string>
#include <vector>

enum class ForeignFormat { Unknown, FilesBbs, PcBoard, DescriptIon };

struct ForeignEntry {
  std::string name;   // upper-cased, as the listing would name the file
  std::string words;  // the description's lines, LF after each but the last
};

// "files.bbs", "pcboard" or "descript.ion"; Unknown for anything else.
ForeignFormat foreignFormatNamed(const std::string& name);
const char* foreignFormatName(ForeignFormat format);
// The format the lines' shapes show; Unknown when they do not tell.
ForeignFormat detectForeignFormat(const std::string& bytes);
// Every entry of the list in its order; a name given twice keeps its first.
std::vector<ForeignEntry> readForeignList(const std::string& bytes, ForeignFormat format);
