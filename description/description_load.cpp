#include "description/description_load.h"

#include <cstring>

#include "description/ansi_description.h"
#include "description/sauce.h"
#include "description/utf8_description.h"
#include "description/wrap.h"

namespace {
constexpr int LineBufferBytes = 257;  // one read takes at most 256 characters
constexpr int JoinedWidth = 43;

// One read of a 257-byte line buffer from a DOS text file: carriage returns
// dropped, Ctrl-Z ends the file, at most 256 characters, stopping after a
// line end. False when nothing is left.
//
// The description ends up in the listing, which every caller of the board is
// sent: escape sequences are removed and other control bytes become blanks,
// so the editor shows exactly what can be saved.
enum class EscapeState { None, Escape, Csi, Osc, OscEscape };

struct DosTextReader {
  FILE* file = nullptr;
  bool ended = false;  // Ctrl-Z or the end of the file was met
  EscapeState escape = EscapeState::None;
};

// The byte to store for ch, or -1 when it belongs to an escape sequence.
// LF and NUL are never swallowed: they end the line's text as before.
int filterControl(DosTextReader& reader, int ch) {
  switch (reader.escape) {
    case EscapeState::Escape:
      if (ch == '\n' || ch == 0) break;
      reader.escape = ch == '[' ? EscapeState::Csi : ch == ']' ? EscapeState::Osc : EscapeState::None;
      return -1;
    case EscapeState::Csi:
      if (ch >= 0x20 && ch <= 0x3F) return -1;  // parameters and intermediates
      reader.escape = EscapeState::None;
      if (ch >= 0x40 && ch <= 0x7E) return -1;  // the final byte
      break;
    case EscapeState::Osc:
    case EscapeState::OscEscape:
      if (ch == '\n' || ch == 0) break;
      if (ch == 0x07 || (reader.escape == EscapeState::OscEscape && ch == '\\')) {
        reader.escape = EscapeState::None;
        return -1;
      }
      reader.escape = ch == 0x1B ? EscapeState::OscEscape : EscapeState::Osc;
      return -1;
    case EscapeState::None:
      break;
  }
  reader.escape = EscapeState::None;
  if (ch == 0x1B) {
    reader.escape = EscapeState::Escape;
    return -1;
  }
  if ((ch < 0x20 && ch != '\n' && ch != 0) || ch == 0x7F) return ' ';
  return ch;
}

bool readDosLine(DosTextReader& reader, char* line, int& length) {
  length = 0;
  while (!reader.ended && length < LineBufferBytes - 1) {
    int ch = std::getc(reader.file);
    if (ch == EOF || ch == 0x1A) {
      reader.ended = true;
      break;
    }
    if (ch == '\r') continue;
    ch = filterControl(reader, ch);
    if (ch < 0) continue;
    line[length++] = static_cast<char>(ch);
    if (ch == '\n') break;
  }
  line[length] = 0;
  return length > 0;
}

// Text past the buffer's last line that is more than blanks and frames.
void noteLostLine(const char* line, DescriptionLoad& load) {
  if (beyondFrames(line)) load.cutAtLimit = true;
}

void loadLineByLine(DosTextReader& reader, DescriptionLoad& load) {
  char line[LineBufferBytes];
  int length;
  int n = 0;
  while (readDosLine(reader, line, length)) {
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = 0;
    if (n >= EditorLines) {  // the rest is read to its end and ignored
      noteLostLine(line, load);
      continue;
    }
    // the text ends at the line end or at a NUL byte; after 44 it is cut
    char* target = description.DescriptionBuffer[n];
    for (int k = 0; k < DescriptionLineChars && line[k]; ++k) target[k] = line[k];
    if (std::strlen(line) > DescriptionLineChars && beyondFrames(line + DescriptionLineChars)) ++load.cutLines;
    ++n;
  }
}

void loadJoined(DosTextReader& reader, DescriptionLoad& load) {
  char line[LineBufferBytes];
  int length;
  int n = 0, i = 0;
  while (readDosLine(reader, line, length)) {
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = 0;
    if (n >= EditorLines) {
      noteLostLine(line, load);
      continue;
    }
    for (const char* p = line; *p && n < EditorLines; ++p) {
      if (i >= JoinedWidth) {
        ++n;
        i = 0;
        if (n >= EditorLines) {
          noteLostLine(p, load);
          break;
        }
      }
      description.DescriptionBuffer[n][i++] = *p;
    }
    if (n >= EditorLines) continue;
    // the line end becomes one blank; it may take the 44th cell
    description.DescriptionBuffer[n][i++] = ' ';
    if (i >= JoinedWidth) {
      ++n;
      i = 0;
    }
  }
}

// A whole line of the file, however long: the 256-character reads joined.
bool readWholeLine(DosTextReader& reader, std::string& text) {
  char line[LineBufferBytes];
  int length;
  text.clear();
  bool any = false;
  while (readDosLine(reader, line, length)) {
    any = true;
    bool ended = line[length - 1] == '\n';
    text.append(line, ended ? length - 1 : length);
    if (ended) break;
  }
  text.resize(std::strlen(text.c_str()));  // the text ends at a NUL byte
  return any;
}

void loadWrapped(DosTextReader& reader, DescriptionLoad& load) {
  std::string text;
  int n = 0;
  while (readWholeLine(reader, text)) {
    if (n >= EditorLines) {
      noteLostLine(text.c_str(), load);
      continue;
    }
    std::vector<std::string> pieces = wrappedLine(text, DescriptionLineChars);
    if (pieces.size() > 1) ++load.wrappedLines;
    for (const std::string& piece : pieces) {
      if (n >= EditorLines) {
        noteLostLine(piece.c_str(), load);
        break;
      }
      std::memcpy(description.DescriptionBuffer[n++], piece.data(), piece.size());
    }
  }
}

void loadReadyBytes(const std::string& bytes, DescriptionFormat format, DescriptionLoad& load) {
  if (bytes.empty()) return;
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (!file) return;
  DosTextReader reader{file};
  if (format == LineByLine) loadLineByLine(reader, load);
  else if (format == Wrapped) loadWrapped(reader, load);
  else loadJoined(reader, load);
  std::fclose(file);
}
}  // namespace

std::string readyDescriptionBytes(std::string_view bytes, bool ansi) {
  if (ansi) return ansiDescriptionText(bytes, DescriptionLineChars);
  std::string_view plain = withoutSauce(bytes);
  std::string converted;
  if (cp437FromUtf8(plain.substr(0, plain.find('\x1A')), converted)) return converted;
  return std::string(plain);
}

DescriptionLoad loadDescriptionBytes(std::string_view bytes, DescriptionFormat format, bool ansi) {
  DescriptionLoad load;
  std::string ready = readyDescriptionBytes(bytes, ansi);
  load.worth = descriptionWorth(ready);
  loadReadyBytes(ready, format, load);
  return load;
}

DescriptionLoad loadDescription(FILE* file, DescriptionFormat format) {
  std::string bytes;
  char chunk[1 << 14];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) bytes.append(chunk, got);
  return loadDescriptionBytes(bytes, format);
}
