/*
 * Turns ANSI art into plain text lines by replaying it on an in-memory grid. ansiDescriptionText
 * strips the SAUCE part, and draw takes the rest piece by piece, sending text to putGlyph and
 * escape sequences to runSequence. Both work on one Grid, whose cursor, colours and rows carry
 * over from piece to piece, so later output can overwrite earlier output. Only when all is drawn
 * are the rows read off.
 */
#include "description/ansi_description.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/ansi_sequence.h"
#include "description/sauce.h"

namespace {
// Rows past these are never drawn: a cursor sent far down by the art must
// not make a grid of millions.
constexpr int MostRows = 1000;

struct Grid {
  int width = 0;
  std::vector<std::string> rows;
  int column = 0, row = 0;  // 0-based
  int savedColumn = 0, savedRow = 0;
  AnsiRendition rendition;
};

// Rows come into being when first touched, filled with blanks, so a cursor move alone adds none.
// The reference holds only until the next call that grows the grid.
std::string& rowAt(Grid& g, int row) {
  if (static_cast<int>(g.rows.size()) <= row) g.rows.resize(row + 1, std::string(g.width, ' '));
  return g.rows[row];
}

// Nothing scrolls: at the last permitted row the cursor stays put and further text overwrites that
// row.
void nextRow(Grid& g) { g.row = std::min(g.row + 1, MostRows - 1); }

void putGlyph(Grid& g, uint8_t b) {
  switch (b) {
    case '\r': g.column = 0; return;
    // a line feed begins its line too: files that lost their CRs on the way
    // to a Unix machine draw as they were made
    case '\n':
      g.column = 0;
      nextRow(g);
      return;
    case 0x08: g.column = std::max(g.column - 1, 0); return;
    default: break;
  }
  // black on black is not seen
  bool hidden = (ansiAttribute(g.rendition) & 0x7F) == 0;
  // A hidden glyph still writes a blank, so it wipes whatever stood in the cell.
  rowAt(g, g.row)[g.column] = hidden ? ' ' : static_cast<char>(b);
  // Wrapping at once keeps the column below the width for the next write. A CR LF after a full
  // line therefore leaves an empty row, which ansiDescriptionText skips.
  if (++g.column >= g.width) {
    g.column = 0;
    nextRow(g);
  }
}

void blankRow(Grid& g, int row, int from, int to) {
  std::string& line = rowAt(g, row);
  for (int c = std::max(from, 0); c <= std::min(to, g.width - 1); ++c) line[c] = ' ';
}

void erase(Grid& g, char final, int mode) {
  int lastRow = static_cast<int>(g.rows.size()) - 1;
  if (final == 'K') {
    if (mode == 1) blankRow(g, g.row, 0, g.column);
    else blankRow(g, g.row, mode == 2 ? 0 : g.column, g.width - 1);
  } else if (mode == 2) {
    g.rows.clear();
    g.column = g.row = 0;
  } else if (mode == 1) {
    for (int r = 0; r < g.row && r <= lastRow; ++r) blankRow(g, r, 0, g.width - 1);
    blankRow(g, g.row, 0, g.column);
  } else {
    blankRow(g, g.row, g.column, g.width - 1);
    for (int r = g.row + 1; r <= lastRow; ++r) blankRow(g, r, 0, g.width - 1);
  }
}

int clamp(int v, int low, int high) { return std::min(std::max(v, low), high); }

void runSequence(Grid& g, const AnsiPiece& piece) {
  if (piece.privateMode) return;
  int n = ansiCount(piece);
  const int* p = piece.params;
  switch (piece.final) {
    case 'm': applyAnsiRendition(g.rendition, p, piece.count); break;
    case 'H':
    case 'f':
      // Parameters are 1-based, and a missing or zero one counts as 1: "5;10" gives row 4, column
      // 9.
      g.row = clamp((piece.count >= 1 && p[0] > 0 ? p[0] : 1) - 1, 0, MostRows - 1);
      g.column = clamp((piece.count >= 2 && p[1] > 0 ? p[1] : 1) - 1, 0, g.width - 1);
      break;
    case 'A': g.row = std::max(g.row - n, 0); break;
    case 'B': g.row = clamp(g.row + n, 0, MostRows - 1); break;
    case 'C': g.column = clamp(g.column + n, 0, g.width - 1); break;
    case 'D': g.column = std::max(g.column - n, 0); break;
    case 's': g.savedColumn = g.column, g.savedRow = g.row; break;
    case 'u': g.column = g.savedColumn, g.row = g.savedRow; break;
    case 'J':
    case 'K': erase(g, static_cast<char>(piece.final), piece.count ? p[0] : 0); break;
    default: break;
  }
}

void draw(Grid& g, const unsigned char* bytes, std::size_t length) {
  std::size_t at = 0;
  for (AnsiPiece piece; (piece = nextAnsiPiece(bytes, length, at)).kind != AnsiPiece::End;) {
    switch (piece.kind) {
      case AnsiPiece::Text:
        for (std::size_t i = 0; i < piece.length; ++i) putGlyph(g, bytes[piece.from + i]);
        break;
      case AnsiPiece::Tab:
        // The count is fixed before drawing moves the cursor: from column 10, six blanks lead to
        // column 16.
        for (int blanks = 8 - g.column % 8; blanks > 0; --blanks) putGlyph(g, ' ');
        break;
      case AnsiPiece::Bell:  // a bell is no text
        break;
      case AnsiPiece::LoneEscape:
        break;  // its glyph is a control byte, which a listing never holds
      case AnsiPiece::Sequence:
        runSequence(g, piece);
        break;
      case AnsiPiece::End:
        break;
    }
  }
}
}  // namespace

// The width must be at least 1, as putGlyph stores before it checks the edge.
std::string ansiDescriptionText(std::string_view bytes, int width) {
  std::string_view art = withoutSauce(bytes);
  Grid grid;
  grid.width = width;
  draw(grid, reinterpret_cast<const unsigned char*>(art.data()), art.size());
  std::string text;
  for (std::string& row : grid.rows) {
    std::size_t end = row.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    text.append(row, 0, end + 1);
    text += "\r\n";
  }
  return text;
}
