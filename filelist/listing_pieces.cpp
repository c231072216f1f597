/*
 * Cuts a listing into pieces by the line rule, from an open file or from bytes in memory. Either
 * open call resets the whole state; nextListingPiece then uses the bytes in hand, fetches a block
 * when they run out, copies plain runs at once and puts the other bytes to listingByte. A piece
 * may span blocks, and its text lasts only until the next call.
 */
#include "filelist/listing_pieces.h"

#include <unistd.h>

#include <algorithm>

namespace {
constexpr std::size_t BlockBytes = 1 << 16;

// Bytes in memory have fd -1, so running out of them also ends here, as a plain end and not as a
// failure.
bool readBlock(ListingPieces& pieces) {
  std::size_t want = static_cast<std::size_t>(std::min<long long>(BlockBytes, pieces.end - pieces.at));
  ssize_t got = pieces.fd >= 0 && want > 0 ? pread(pieces.fd, pieces.block.data(), want, pieces.at) : 0;
  if (got <= 0) {
    pieces.failed = got < 0;
    pieces.ended = true;
    return false;
  }
  pieces.at += got;
  pieces.bytes = pieces.block.data();
  pieces.bytesAt = 0;
  pieces.bytesLength = static_cast<std::size_t>(got);
  return true;
}

// The bytes that the rule simply keeps, taken in one append: none of CR, LF
// and Ctrl-Z, and short of the piece's last character.
void takePlainBytes(ListingPieces& pieces) {
  // With a limit of 10, at most nine bytes are held here, so the tenth is still judged by
  // listingByte.
  std::size_t keep = static_cast<std::size_t>(ListLineMax) - 1;
  std::size_t room = keep > pieces.piece.size() ? keep - pieces.piece.size() : 0;
  const char* p = pieces.bytes + pieces.bytesAt;
  std::size_t n = std::min(room, pieces.bytesLength - pieces.bytesAt), run = 0;
  while (run < n && p[run] != '\n' && p[run] != '\r' && p[run] != 0x1A) ++run;
  pieces.piece.append(p, run);
  pieces.bytesAt += run;
}
}  // namespace

void openListingPieces(ListingPieces& pieces, int fd, long long end) {
  pieces = ListingPieces{};
  pieces.fd = fd;
  pieces.end = end;
  pieces.block.resize(BlockBytes);
  pieces.ended = fd < 0;
}

void openListingPieces(ListingPieces& pieces, std::string_view bytes) {
  pieces = ListingPieces{};
  pieces.bytes = bytes.data();
  pieces.bytesLength = bytes.size();
}

bool nextListingPiece(ListingPieces& pieces) {
  pieces.piece.clear();
  while (!pieces.ended) {
    if (pieces.bytesAt == pieces.bytesLength && !readBlock(pieces)) break;
    takePlainBytes(pieces);
    if (pieces.bytesAt == pieces.bytesLength) continue;
    char c = pieces.bytes[pieces.bytesAt++];
    ListingByte rule = listingByte(c, pieces.piece.size());
    if (rule == ListingByte::EndsListing) {
      pieces.ended = true;
      break;
    }
    if (rule == ListingByte::Dropped) continue;
    pieces.piece += c;
    if (rule == ListingByte::EndsPiece) return true;
  }
  // A last line without LF, or text before a Ctrl-Z, is handed out once; the next call finds ended
  // set and returns false.
  return !pieces.piece.empty();
}
