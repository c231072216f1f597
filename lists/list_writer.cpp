// The file list in its four formats. The text format is the callers' DOS
// text file; the others carry every byte as its glyph, so art drawn with
// the code page's box and block characters stays as the board shows it.
#include "lists/list_writer.h"

#include <string_view>

#include "platform/cp437.h"

namespace {
// Each step appends to the shared `w.text`, and `flush` passes that on to stdio at the end of
// every area, and sooner when it grows large. Names, paths and descriptions stay code page 437
// bytes until `put` or `putEscaped` takes them, while fixed markup and figures are plain ASCII and
// are appended directly. `firstArea` and `firstFile` carry the JSON comma state from one call to
// the next, so an area has to be opened and ended around its entries.
constexpr int RuleWidth = 79;
constexpr int DescriptionIndent = 33;  // continuation rows begin in column 34
constexpr unsigned char RuleByte = 0xCD;

// The result of fwrite is not looked at here: a failure stays in the stream's error indicator,
// which `writeFileList` tests after the last call.
void flush(ListWriter& w) {
  if (!w.text.empty()) std::fwrite(w.text.data(), 1, w.text.size(), w.out);
  w.text.clear();
}

// Board text in the writer's encoding.
void put(ListWriter& w, const std::string& bytes) {
  if (w.glyphs)
    appendGlyphs(w.text, bytes);
  else
    w.text += bytes;
}

void putLine(ListWriter& w, const std::string& bytes) {
  put(w, bytes);
  w.text += w.lineEnd;
}

// Converts first, then escapes only what lies from `from` on, so markup already in the buffer
// stays as it is. Checking single chars is enough, since the bytes of a multi-byte UTF-8 character
// are all 0x80 or above. For HTML it leaves quotes alone, so it suits element text and not
// attribute values. For JSON it relies on `appendGlyphs` leaving no control bytes, which a JSON
// string may not hold raw.
void putEscaped(ListWriter& w, const std::string& bytes) {
  std::size_t from = w.text.size();
  appendGlyphs(w.text, bytes);
  const char* special = w.format == ListFormat::Json ? "\"\\" : "&<>";
  if (w.text.find_first_of(special, from) == std::string::npos) return;
  std::string glyphs = w.text.substr(from);
  w.text.resize(from);
  for (char c : glyphs) {
    if (w.format == ListFormat::Json) {
      if (c == '"' || c == '\\') w.text += '\\';
      w.text += c;
    } else {
      // The string_view gives all branches one type; it points at the loop's `c`, which lives
      // until the append is done. "A&B" comes out as "A&amp;B".
      w.text += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string_view(&c, 1);
    }
  }
}

void putJsonString(ListWriter& w, const std::string& bytes) {
  w.text += '"';
  putEscaped(w, bytes);
  w.text += '"';
}

// Only exactly 1 takes the singular: "0 files", "1 file", "1,234 files".
std::string counted(ByteTotal n, const char* one, const char* many) {
  return groupedNumber(n) + " " + (n == 1 ? one : many);
}

// The area's name is still in board bytes here, so the title must go out through `putLine` or
// `putEscaped`, never straight into `w.text`.
std::string areaTitle(const AreaSummary& a) { return joined({"Area ", std::to_string(a.area.number), ": ", a.area.name}); }
std::string areaFigures(const AreaSummary& a) {
  return counted(a.files, "file", "files") + ", " + counted(a.bytes, "byte", "bytes");
}

// A negative `newDays` means no date filter; 7 gives "New files of the last 7 days".
std::string listTitle(int newDays) {
  if (newDays < 0) return "File list";
  if (newDays == 0) return "New files of today";
  return newDays == 1 ? "New files of the last day" : joined({"New files of the last ", std::to_string(newDays), " days"});
}

// The entry's rows as the text format shows them, in the writer's
// encoding, each row after the first behind `between`.
void putRows(ListWriter& w, const ListedEntry& entry, bool onDisk, const char* between) {
  put(w, entry.firstLine);
  // Added before any segment, so the mark stands at the end of the entry's first row.
  if (!onDisk) w.text += " (offline)";
  for (const std::string& segment : entry.segments) {
    w.text += between;
    w.text.append(DescriptionIndent, ' ');
    put(w, segment);
  }
}

void htmlHead(ListWriter& w, const std::vector<AreaSummary>& areas) {
  w.text += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  w.text += listTitle(w.newDays);
  w.text += "</title>\n<style>\n"
            "body{font-family:sans-serif;margin:0.8em;line-height:1.3;overflow-wrap:anywhere}\n"
            ".entry{font-family:\"DejaVu Sans Mono\",\"Courier New\",monospace;font-size:0.8em;line-height:1.15;"
            "margin:0 0 0.6em}\n"
            ".file,.text{white-space:pre-wrap;overflow-wrap:anywhere}\n"
            ".file{font-weight:bold}\n.text{width:44ch;max-width:100%}\n"
            ".offline{color:#777}\nh2{margin-bottom:0.2em}\nsection p{margin-top:0}\n"
            "</style>\n</head>\n<body>\n<h1>";
  w.text += listTitle(w.newDays);
  w.text += "</h1>\n<nav>\n<ul>\n";
  for (const AreaSummary& a : areas) {
    // The same test by which `writeFileList` passes over areas; if the two differed, a link could
    // lead to a section that is never written.
    if (!a.readable || (w.newDays >= 0 && a.files == 0)) continue;
    w.text += joined({"<li><a href=\"#area-", std::to_string(a.area.number), "\">"});
    putEscaped(w, areaTitle(a));
    w.text += joined({"</a> (", areaFigures(a), ")</li>\n"});
  }
  w.text += "</ul>\n</nav>\n";
}

// An entry on the web page: a line of name, size and date, then the
// description as a block of the listing's 44 columns, which a phone shows
// at a normal font size; a longer line wraps, so the page never scrolls
// sideways.
void htmlEntry(ListWriter& w, const ListedEntry& entry, bool onDisk) {
  std::string columns = entry.firstLine.substr(0, entry.textStart);
  // If the columns are all blanks, the search returns npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  columns.erase(columns.find_last_not_of(' ') + 1);
  w.text += onDisk ? "<div class=\"entry\">\n<div class=\"file\">" : "<div class=\"entry offline\">\n<div class=\"file\">";
  putEscaped(w, columns);
  if (!onDisk) w.text += " (offline)";
  w.text += "</div>\n";
  // `textStart` may equal the length of `firstLine`, which gives an empty string, but substr
  // throws if it lies beyond.
  std::string first = entry.firstLine.substr(entry.textStart);
  if (!first.empty() || !entry.segments.empty()) {
    w.text += "<div class=\"text\">";
    const char* between = "";
    if (!first.empty()) {
      putEscaped(w, first);
      // The newline goes only between pieces, because the pre-wrap style would show a leading one
      // as an empty row.
      between = "\n";
    }
    for (const std::string& segment : entry.segments) {
      w.text += between;
      putEscaped(w, segment);
      between = "\n";
    }
    w.text += "</div>\n";
  }
  w.text += "</div>\n";
}

void jsonEntry(ListWriter& w, const ListedEntry& e, bool onDisk) {
  EntryExtras extras = entryExtras(e);
  // The comma is written ahead of each entry but the first, as it isn't known while streaming
  // whether another one follows.
  w.text += w.firstFile ? "\n" : ",\n";
  w.firstFile = false;
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", e.year, e.month, e.day);
  w.text += "{\"name\":";
  putJsonString(w, e.name);
  w.text += joined({",\"line\":", std::to_string(e.line), ",\"size\":", std::to_string(e.size), ",\"date\":\"", date,
                    "\",\"description\":["});
  for (std::size_t i = 0; i < extras.description.size(); ++i) {
    if (i > 0) w.text += ',';
    putJsonString(w, extras.description[i]);
  }
  w.text += ']';
  if (!extras.uploader.empty()) {
    w.text += ",\"uploader\":";
    putJsonString(w, extras.uploader);
  }
  // A count of 0 is written; only -1, no count, leaves the key out.
  if (extras.downloads >= 0) w.text += joined({",\"downloads\":", std::to_string(extras.downloads)});
  if (!extras.lastDownload.empty()) w.text += joined({",\"last_download\":\"", extras.lastDownload, "\""});
  w.text += std::string(",\"on_disk\":") + (onDisk ? "true" : "false") + "}";
}
}  // namespace

void appendGlyphs(std::string& out, const std::string& bytes) { out += cp437ToCharset(bytes, Charset::Utf8); }

std::string glyphText(const std::string& bytes) { return cp437ToCharset(bytes, Charset::Utf8); }

ListWriter makeListWriter(const ListRequest& request, FILE* out) {
  ListWriter w;
  w.out = out;
  w.format = request.format;
  w.newDays = request.newDays;
  // A terminal shows no code page 437 and must not be sent its controls:
  // the text format goes there as the glyphs the board's screen showed.
  bool text = request.format == ListFormat::Text;
  // Only the text format going to something other than a terminal keeps the raw bytes and CR LF;
  // every other case gets UTF-8 and a bare LF.
  w.glyphs = !text || request.terminal;
  w.lineEnd = text && !request.terminal ? "\r\n" : "\n";
  return w;
}

void beginList(ListWriter& w, const std::vector<AreaSummary>& areas) {
  if (w.format == ListFormat::Json) w.text += "[";
  if (w.format == ListFormat::Html) htmlHead(w, areas);
  // Without a date filter the text formats get no title and start with the first area's rule.
  if ((w.format == ListFormat::Text || w.format == ListFormat::Utf8) && w.newDays >= 0) {
    putLine(w, joined({" ", listTitle(w.newDays)}));
    w.text += w.lineEnd;
  }
  flush(w);
}

void beginArea(ListWriter& w, const AreaSummary& a) {
  // Must be reset for each area, or the first entry of the second area would get a comma right
  // after "[".
  w.firstFile = true;
  if (w.format == ListFormat::Json) {
    w.text += w.firstArea ? "\n" : ",\n";
    w.text += joined({"{\"number\":", std::to_string(a.area.number), ",\"name\":"});
    putJsonString(w, a.area.name);
    w.text += std::string(",\"cdrom\":") + (a.area.cdRom ? "true" : "false") + ",\"directory\":";
    putJsonString(w, a.area.downloadPath);
    w.text += ",\"files\":[";
  } else if (w.format == ListFormat::Html) {
    w.text += joined({"<section id=\"area-", std::to_string(a.area.number), "\">\n<h2>"});
    putEscaped(w, areaTitle(a));
    w.text += joined({"</h2>\n<p>", areaFigures(a), "</p>\n"});
  } else {
    std::string rule(RuleWidth, static_cast<char>(RuleByte));
    // The rule is made of code page bytes too, so it goes through `putLine` and comes out as 79
    // glyphs where glyphs are asked for.
    putLine(w, rule);
    putLine(w, joined({" ", areaTitle(a)}));
    putLine(w, joined({" ", areaFigures(a)}));
    putLine(w, rule);
  }
  w.firstArea = false;
}

void writeListedEntry(ListWriter& w, const ListedEntry& entry, bool onDisk) {
  if (w.format == ListFormat::Json) {
    jsonEntry(w, entry, onDisk);
  } else if (w.format == ListFormat::Html) {
    htmlEntry(w, entry, onDisk);
  } else {
    putRows(w, entry, onDisk, w.lineEnd);
    w.text += w.lineEnd;
  }
  // Checked after a whole entry, so the buffer can pass 65,536 bytes by that entry's length, yet a
  // long area is never held in full.
  if (w.text.size() >= (1 << 16)) flush(w);
}

void endArea(ListWriter& w) {
  // `firstFile` still true means no entry was written, and the array closes at once as "files":[].
  if (w.format == ListFormat::Json) w.text += w.firstFile ? "]}" : "\n]}";
  else if (w.format == ListFormat::Html) w.text += "</section>\n";
  else w.text += w.lineEnd;
  flush(w);
}

void endList(ListWriter& w, const AreaSummary& total, std::size_t areaCount) {
  std::string figures = joined({"Total: ", counted(areaCount, "area", "areas"), ", ", areaFigures(total)});
  // With no area shown the output is "[", a line break and "]", still a valid empty array. JSON
  // carries no totals.
  if (w.format == ListFormat::Json) w.text += "\n]\n";
  else if (w.format == ListFormat::Html) w.text += joined({"<p class=\"total\">", figures, "</p>\n</body>\n</html>\n"});
  else putLine(w, joined({" ", figures}));
  flush(w);
}
