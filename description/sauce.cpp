/*
 * Steps back from the end of the bytes over each trailing part it recognises and returns a view
 * into the caller's buffer, which must outlive it.
 */
#include "description/sauce.h"

namespace {
constexpr std::size_t RecordBytes = 128;
constexpr std::size_t CommentCountAt = 104;  // within the record
constexpr std::size_t CommentLineBytes = 64;
constexpr std::string_view RecordId = "SAUCE00";
constexpr std::string_view CommentId = "COMNT";
}  // namespace

std::string_view withoutSauce(std::string_view bytes) {
  // On shorter input the subtraction below would wrap around.
  if (bytes.size() < RecordBytes) return bytes;
  std::size_t end = bytes.size() - RecordBytes;
  if (bytes.substr(end, RecordId.size()) != RecordId) return bytes;
  // Unsigned, so counts above 127 stay positive; 2 comments give 5 + 2 * 64 = 133 bytes.
  std::size_t comments = static_cast<unsigned char>(bytes[end + CommentCountAt]);
  std::size_t block = CommentId.size() + comments * CommentLineBytes;
  // A count that points at no comment block leaves whatever lies before.
  if (comments > 0 && end >= block && bytes.substr(end - block, CommentId.size()) == CommentId) end -= block;
  if (end > 0 && bytes[end - 1] == 0x1A) --end;
  return bytes.substr(0, end);
}
