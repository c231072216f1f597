// The listing's line rule, and its lines read by it as a stream. The
// readers that are not the pass itself take their lines here, so that they
// see every line as the pass sees it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/pass_state.h"

// The listing's line rule, byte by byte, for every reader of its lines: CR
// is dropped, a piece ends after its LF or at ListLineMax characters, and a
// Ctrl-Z ends the listing. `held` is the piece's length before `c`.
enum class ListingByte : uint8_t { Dropped, Kept, EndsPiece, EndsListing };
constexpr ListingByte listingByte(char c, std::size_t held) {
  if (c == 0x1A) return ListingByte::EndsListing;
  if (c == '\r') return ListingByte::Dropped;
  return c == '\n' || held + 1 >= static_cast<std::size_t>(ListLineMax) ? ListingByte::EndsPiece : ListingByte::Kept;
}

// The lines of a listing by that rule, a block at a time: CR dropped, pieces
// of at most ListLineMax characters, each a line of its own, Ctrl-Z the end.
struct ListingPieces {
  int fd = -1;                // -1 when the bytes were given in memory
  long long at = 0, end = 0;  // the offset of the next block, and where reading stops
  std::vector<char> block;    // the block read last
  const char* bytes = nullptr;  // the bytes in hand: the block, or those given
  std::size_t bytesAt = 0, bytesLength = 0;
  std::string piece;          // the piece in hand, its LF kept where it has one
  bool ended = false;         // the end, a Ctrl-Z or a read error was met
  bool failed = false;        // a read error
};

// Reads `fd` from its start up to `end` (a large number for the whole file)
// without moving its file position; -1 reads nothing.
void openListingPieces(ListingPieces& pieces, int fd, long long end);
// Reads bytes in memory, which must stay there while they are read.
void openListingPieces(ListingPieces& pieces, std::string_view bytes);
// The next piece into pieces.piece; false once there is none.
bool nextListingPiece(ListingPieces& pieces);
