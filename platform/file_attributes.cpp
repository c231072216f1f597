/*
 * Copies extended attributes between two open descriptors by listing the names on the source, then
 * reading and setting each value in turn.
 */
#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
std::vector<char> attributeNames(int fd) {
  ssize_t size = flistxattr(fd, nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> names(static_cast<std::size_t>(size));
  size = flistxattr(fd, names.data(), names.size());
  names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return names;
}
}  // namespace

bool copyExtendedAttributes(int from, int to) {
  std::vector<char> names = attributeNames(from);
  bool all = true;
  // The names lie back to back, each ended by a NUL: "user.a" and "user.bc" start at 0 and 7, and
  // the next step to 15 ends the loop.
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    std::vector<char> value(static_cast<std::size_t>(size));
    size = fgetxattr(from, name, value.data(), value.size());
    if (size < 0) continue;
    // Flags of 0 create the attribute or replace it; a refusal is remembered while the rest are
    // still tried.
    if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0) all = false;
  }
  return all;
}
