// The listing as the board keeps it: names, lines read as DOS text, the four
// kinds of line, and the regenerated entry.
#include "filelist/list_format.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "filelist/board_markers.h"
#include "config/config.h"
#include "description/buffer.h"
#include "filelist/pass_state.h"
#include "platform/ascii.h"

namespace {
// Compared against the upper-cased token, so they stand here in capitals. classifyLine gives a
// line that begins with one of them a class of its own.
constexpr const char* ListingFileNames[] = {"DOZIDOD.AVO", "QWFILES.BAK", "QWFILBBS.OLD", "QWFILES.OLD",
                                            "QWFILES.ORG"};

// Output to the new listing goes through here. After a failed write later calls do nothing, so a
// pass may go on and look at writeFailed once at its end. lineOpen remembers whether the last byte
// written was not an LF; endOpenLine relies on it.
void writeRaw(Pass& pass, const char* bytes, std::size_t length) {
  // A length of 0 has to return here, since the last byte is looked at below.
  if (pass.writeFailed || !pass.newListing || length == 0) return;
  if (pass.captureEntries) pass.entry.entryBytes.append(bytes, length);
  if (std::fwrite(bytes, 1, length, pass.newListing) != length) pass.writeFailed = true;
  pass.bytesWritten += length;
  pass.lineOpen = bytes[length - 1] != '\n';
}
}  // namespace

void writeListingBytes(Pass& pass, const char* bytes, std::size_t length) { writeRaw(pass, bytes, length); }

// The process number keeps two runs from writing under one name.
std::string temporaryListingName(const std::string& listingHost) {
  return listingHost + "." + std::to_string(getpid()) + ".tmp";
}

// Attempt 1 gives "name.kept", attempt 2 "name.kept2"; keepAside counts up until a name is free.
std::string keptListingName(const std::string& listingHost, int attempt) {
  return listingHost + ".kept" + (attempt > 1 ? std::to_string(attempt) : "");
}

std::string displayDirectory(const char* displayPath) {
  std::string directory = displayPath;
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/') return directory;
  // A path written the Unix way gets a slash, any other the DOS backslash.
  bool unixStyle = directory.find('/') != std::string::npos && directory.find('\\') == std::string::npos;
  return directory + (unixStyle ? '/' : '\\');
}

// The download path is joined as it stands and has to end with its separator; the display path
// gets one where it has none. For a CD-ROM area "7" with display path "C:\LIST" the names are
// C:\LIST\qwfiles.7 and C:\LIST\qwf7.bak. When the result is false neither string has been
// changed.
bool formListingNames(bool cdRom, const char* downloadPath, const char* displayPath,
                      const char* areaNumber, std::string& listing, std::string& backup) {
  if (!cdRom) {
    listing = std::string(downloadPath) + "dozidod.avo";
    backup = std::string(downloadPath) + "qwfiles.bak";
    return true;
  }
  std::string directory = displayDirectory(displayPath);
  // Longer display directories would give names past the 72 characters a
  // listing name may have.
  if (directory.size() > static_cast<std::size_t>(DisplayPathUsable)) return false;
  listing = directory + "qwfiles." + areaNumber;
  backup = directory + "qwf" + areaNumber + ".bak";
  return true;
}

namespace {
// The carriage returns a line read dropped, as runs each before a byte of
// the line: with the line they give back the bytes the read took, without
// a copy of every byte as it is read.
struct DroppedReturns {
  // Each run has a position of its own, and positions rise from 0 to at most ListLineMax - 1, as
  // the read stops at ListLineMax; so the runs cannot outgrow the arrays.
  std::size_t before[ListLineMax + 1];
  std::size_t count[ListLineMax + 1];
  std::size_t runs = 0;
  // Returns in a row come with the same position and lengthen the last run instead of opening one.
  void add(std::size_t at) {
    if (runs > 0 && before[runs - 1] == at) {
      ++count[runs - 1];
      return;
    }
    before[runs] = at;
    count[runs++] = 1;
  }
  // For the bytes "AB\r\r\n" the line is "AB\n" with one run of 2 before byte 2: "AB" is appended,
  // then two returns, then the LF.
  void appendTaken(std::string& to, const char* line, std::size_t length) const {
    std::size_t from = 0;
    for (std::size_t run = 0; run < runs; ++run) {
      to.append(line + from, before[run] - from);
      to.append(count[run], '\r');
      from = before[run];
    }
    to.append(line + from, length - from);
  }
};
}  // namespace

// backupOffset counts the bytes taken from the file, dropped returns included, so lineStart is a
// true file offset. A line longer than ListLineMax comes in pieces over several calls, and only
// its last piece ends with the LF.
bool readListLine(Pass& pass) {
  FILE* f = pass.backupFile;
  std::size_t n = 0;
  DroppedReturns dropped;
  pass.lineStart = pass.backupOffset;
  // Returns that nextLineIsContinuation read past before it answered false are not recorded yet;
  // they go in front of the line read now.
  if (pass.captureEntries) pass.entry.oldBytes.append(static_cast<std::size_t>(pass.heldCarriageReturns), '\r');
  pass.heldCarriageReturns = 0;
  if (f) {
    // What the board appends past inputEnd during the pass is not read here; the commit copies it
    // over from there.
    while (n < static_cast<std::size_t>(ListLineMax) && pass.backupOffset < pass.inputEnd) {
      int ch = getc_unlocked(f);
      if (ch == EOF) break;
      ListingByte rule = listingByte(static_cast<char>(ch), n);
      if (rule == ListingByte::EndsListing) {
        // Stay on the Ctrl-Z so that every later read ends here too.
        ungetc(ch, f);
        break;
      }
      ++pass.backupOffset;
      if (rule == ListingByte::Dropped) {
        dropped.add(n);
        continue;
      }
      pass.listLine[n++] = static_cast<char>(ch);
      if (rule == ListingByte::EndsPiece) break;
    }
  }
  if (pass.captureEntries) dropped.appendTaken(pass.entry.oldBytes, pass.listLine, n);
  pass.listLineLength = n;
  pass.listLine[n] = 0;
  // Returns with nothing after them leave n at 0: the result is false although backupOffset has
  // moved.
  return n > 0;
}

void forEachListingPiece(const std::string& bytes, const std::function<void(const char*, std::size_t)>& visit) {
  ListingPieces pieces;
  openListingPieces(pieces, bytes);
  while (nextListingPiece(pieces)) visit(pieces.piece.data(), pieces.piece.size());
}

void forEachListingPieceOf(FILE* file, long long end, const std::function<void(const char*, std::size_t)>& visit) {
  ListingPieces pieces;
  openListingPieces(pieces, file ? fileno(file) : -1, end);
  while (nextListingPiece(pieces)) visit(pieces.piece.data(), pieces.piece.size());
}

// A null file gives an empty string. A read error or an early end gives the bytes got so far, and
// only the length tells that from a full read.
std::string fileBytes(FILE* file, long long end) {
  std::string bytes;
  char chunk[1 << 16];
  for (long long at = 0; file && at < end;) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
    ssize_t got = pread(fileno(file), chunk, want, at);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  return bytes;
}

std::string listingInput(Pass& pass) { return fileBytes(pass.backupFile, pass.inputEnd); }

// Names come in listing order, and a name listed twice is visited twice.
void forEachEntryNameOf(FILE* file, long long end, const std::function<void(const char*)>& visit) {
  forEachListingPieceOf(file, end, [&](const char* piece, std::size_t length) {
    if (classifyLine(piece, length) != EntryLine) return;
    char name[FileNameMax + 1];
    upperFirstToken(piece, length, name);
    visit(name);
  });
}

std::vector<std::string> entryNames(const std::string& bytes) {
  std::vector<std::string> names;
  forEachListingPiece(bytes, [&](const char* piece, std::size_t length) {
    if (classifyLine(piece, length) != EntryLine) return;
    char name[FileNameMax + 1];
    upperFirstToken(piece, length, name);
    names.emplace_back(name);
  });
  return names;
}

// Ends at a blank, LF, NUL or after FileNameMax characters: "readme.txt  1234" gives "README.TXT".
// A line that begins with a blank gives an empty token.
void upperFirstToken(const char* line, std::size_t length, char (&token)[FileNameMax + 1]) {
  std::size_t n = 0;
  // A NUL ends it as well: the name goes on as a C string.
  while (n < length && n < static_cast<std::size_t>(FileNameMax) && line[n] != ' ' && line[n] != '\n' &&
         line[n] != 0) {
    token[n] = upperAscii(line[n]);
    ++n;
  }
  token[n] = 0;
}

bool isListingFileName(const char* upperName) {
  for (const char* name : ListingFileNames)
    if (std::strcmp(upperName, name) == 0) return true;
  return false;
}

LineClass classifyLine(const char* line, std::size_t length) {
  char token[FileNameMax + 1];
  upperFirstToken(line, length, token);
  // Asked before the first byte is looked at: these names begin with a printable character and
  // would otherwise count as entries.
  if (isListingFileName(token)) return ListingFileLine;
  // An empty line is treated like a bare LF and ends up as OtherLine.
  unsigned char first = length > 0 ? static_cast<unsigned char>(line[0]) : '\n';
  if (first == 0x02) return ContinuationLine;
  if (first >= 0x21 && first <= 0x7E) return EntryLine;
  // 0x00 included: a line with NUL bytes passes through as it stands.
  return OtherLine;
}

// Puts back the CR that reading dropped, so the bytes should come without any: "A\r\n" would be
// written as "A\r\r\n". Text after the last LF is written without a line end and leaves the line
// open.
void writeListingText(Pass& pass, const char* bytes, std::size_t length) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] != '\n') continue;
    writeRaw(pass, bytes + start, i - start);
    writeRaw(pass, "\r\n", 2);
    start = i + 1;
  }
  writeRaw(pass, bytes + start, length - start);
}

// A piece cut at ListLineMax has no LF and gets no line end, so the next piece written joins it on
// the same line.
void writeListLine(Pass& pass) { writeListingText(pass, pass.listLine, pass.listLineLength); }

void endOpenLine(Pass& pass) {
  if (pass.lineOpen) writeRaw(pass, "\r\n", 2);
}

// Looks one byte ahead and puts it back. Only one byte is sure to go back into a stream, so
// returns before it stay read and are counted in heldCarriageReturns for whoever records them.
bool nextLineIsContinuation(Pass& pass) {
  FILE* f = pass.backupFile;
  if (!f) return false;
  for (;;) {
    if (pass.backupOffset >= pass.inputEnd) return false;
    int ch = getc_unlocked(f);
    if (ch == '\r') {  // dropped on reading anyway
      ++pass.backupOffset;
      ++pass.heldCarriageReturns;
      continue;
    }
    if (ch == EOF) return false;
    ungetc(ch, f);
    // Below pipeRunEnd a line belongs to the entry whatever byte it begins with; from there on
    // only 0x02 makes it a continuation.
    if (ch != 0x02 && pass.backupOffset >= pass.entry.pipeRunEnd) return false;
    if (pass.captureEntries) pass.entry.oldBytes.append(static_cast<std::size_t>(pass.heldCarriageReturns), '\r');
    pass.heldCarriageReturns = 0;
    return true;
  }
}

// Each skipped line overwrites listLine, so whatever is needed of the line in hand has to be taken
// before.
void skipContinuationLines(Pass& pass) {
  while (nextLineIsContinuation(pass)) readListLine(pass);
}

namespace {
// The size and date columns of the fixed columns, without the blanks after.
std::string sizeAndDate(const FileFacts& facts) {
  char text[80];
  int length = std::snprintf(text, sizeof text, "%9s  %02u-%02u-%s", facts.sizeText, facts.month, facts.day,
                             facts.yearText);
  // snprintf returns the length it wanted, which may exceed what it wrote, or a negative number on
  // failure; the clamp covers both.
  return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}

// Not cut to FileNameMax, unlike upperFirstToken; ownTextColumn does the cutting.
std::size_t nameTokenLength(const char* line, std::size_t length) {
  std::size_t n = 0;
  while (n < length && line[n] != ' ' && line[n] != '\n' && line[n] != 0) ++n;
  return n;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string fixedColumns(const char* fileName, const FileFacts& facts) {
  char name[FileNameMax + 1];
  upperFirstToken(fileName, std::strlen(fileName), name);
  char fixed[96];
  // No blank is put between name and size: the nine-wide size brings its own when it is shorter.
  // With a 19-character size and date the sum is 12 + 19 + 2 = 33.
  int fixedLength = std::snprintf(fixed, sizeof fixed, "%-12s%s  ", name, sizeAndDate(facts).c_str());
  if (fixedLength < 0) fixedLength = 0;
  if (fixedLength >= static_cast<int>(sizeof fixed)) fixedLength = sizeof fixed - 1;
  return std::string(fixed, static_cast<std::size_t>(fixedLength));
}

// The name itself is not compared, only the text behind its columns.
bool entryHoldsFacts(const char* line, std::size_t length, const FileFacts& facts) {
  std::string expected = sizeAndDate(facts);
  // With the usual 19 characters the date ends at column 12 + 19 = 31, and that is the byte looked
  // at below.
  std::size_t end = FileNameMax + expected.size();
  if (length < end || std::memcmp(line + FileNameMax, expected.data(), expected.size()) != 0) return false;
  // The date must end there: a longer number is another date.
  return end == length || line[end] == ' ' || line[end] == '\n';
}

// For "README.TXT       1234  02-03-95  Text" the name ends at 10, the size at 21 = 12 + 9, and
// twelve more characters of date and blanks give 33. An 11-character size such as "123,456,789"
// ends at 23 and gives 35.
std::size_t ownTextColumn(const char* line, std::size_t length) {
  // A twelve-character name runs straight into a size text of ten or more.
  std::size_t name = std::min<std::size_t>(nameTokenLength(line, length), FileNameMax);
  if (name == 0) return 0;
  std::size_t at = name;
  while (at < length && line[at] == ' ') ++at;
  // Something other than a blank before column 12, as in "README.TXT 1234", means the line is not
  // laid out in columns.
  if (at < static_cast<std::size_t>(FileNameMax)) return 0;
  std::size_t sizeStart = at;
  while (at < length && (isDigit(line[at]) || line[at] == ',')) ++at;
  std::size_t sizeLength = at - sizeStart;
  // The size is right-aligned in nine columns, or begins right after the
  // name's twelve when it is longer.
  if (sizeLength == 0 || at != FileNameMax + std::max<std::size_t>(9, sizeLength)) return 0;
  static constexpr char DateShape[] = "  ##-##-##  ";
  // The + 1 leaves out the closing NUL of DateShape. Only the shape counts, so 99-99-99 fits too;
  // both blanks after the date are required, so a line that ends with its date gives 0.
  for (std::size_t k = 0; k + 1 < sizeof DateShape; ++k, ++at) {
    if (at >= length) return 0;
    bool fits = DateShape[k] == '#' ? isDigit(line[at]) : line[at] == DateShape[k];
    if (!fits) return 0;
  }
  return at;
}

// The description's lines are strung together behind the fixed columns, each later one after a
// SegmentStart, and a new physical line begins when the next would pass PhysicalLineMax.
void writeEntry(Pass& pass, const char* fileName, const FileFacts& facts, const DescriptionText& words,
                const ExtraInfo& extra) {
  endOpenLine(pass);  // a regenerated entry always starts a line of its own
  std::string out = fixedColumns(fileName, facts);
  std::size_t fixedLength = out.size();
  int last = lastLineWithText(words);
  std::string_view first = describedLine(words, last, extra, 0);
  out.append(first);
  // Characters on the physical line so far, without its CR LF.
  std::size_t count = fixedLength + first.size();
  for (int i = 1; i < DescriptionLines; ++i) {
    std::string_view line = describedLine(words, last, extra, i);
    // Skipped whole, so that no SegmentStart stands without text behind it.
    if (line.empty()) continue;
    // A segment is never split: it starts a continuation line instead.
    if (count + 1 + line.size() > static_cast<std::size_t>(PhysicalLineMax)) {
      out += "\r\n";
      count = 0;
    }
    out += SegmentStart;
    out.append(line);
    count += 1 + line.size();
  }
  out += "\r\n";
  // The text holds its CR LF already; writeListingText would add a second CR.
  writeRaw(pass, out.data(), out.size());
}
