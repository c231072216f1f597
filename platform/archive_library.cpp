/*
 * Defines libarchive's functions under their own names and passes each call to the shared library,
 * which is opened at the first call instead of being linked. A forwarder asks function<> for a
 * typed pointer, and that asks archiveFunction, which fills the table once and then finds the
 * entry by its name. The table is shared by all threads and only read after it is filled. A caller
 * has to start with archive_read_new, since it alone checks whether the library was found.
 */
#include "platform/archive_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Every function the program calls, looked up once when the library is
// loaded: a read in a forked child then takes no lock of the dynamic loader
// that another thread might have held at the fork.
constexpr const char* FunctionNames[] = {
    "name",
    "archive_read_free",
    "archive_read_support_filter_gzip",
    "archive_read_support_format_7zip",
    "archive_read_support_format_cab",
    "archive_read_support_format_lha",
    "archive_read_support_format_rar",
    "archive_read_support_format_rar5",
    "archive_read_support_format_tar",
    "archive_read_set_callback_data",
    "archive_read_set_read_callback",
    "archive_read_set_seek_callback",
    "archive_read_set_skip_callback",
    "archive_errno",
    "archive_read_has_encrypted_entries",
    "archive_read_open1",
    "archive_read_next_header",
    "archive_read_data",
    "archive_entry_pathname",
    "archive_entry_pathname_utf8",
    "archive_entry_hardlink",
    "archive_entry_symlink",
    "archive_entry_filetype",
    "archive_entry_is_encrypted",
    "archive_entry_size",
    "archive_entry_size_is_set",
    "archive_read_new",
    "archive_set_error"};
constexpr std::size_t FunctionCount = sizeof FunctionNames / sizeof FunctionNames[0];

// Filled inside the call_once and not changed afterwards, so later reads need no lock. A slot
// stays null when the library lacks that function.
struct ArchiveLibraryState {
  std::once_flag loading;  // the library is looked for once per run
  void* handle = nullptr;  // null when it could not be loaded
  void* functions[FunctionCount] = {};  // in the order of FunctionNames
};
ArchiveLibraryState archiveLibrary;

// The cast is unchecked, so Function has to be the exact signature in libarchive. The macro below
// builds it from the same parameter list as the definition, and the compiler holds that definition
// against the declaration in archive.h.
template <typename Function>
Function function(const char* name) {
  return reinterpret_cast<Function>(archiveFunction(name));
}
}  // namespace

void* archiveFunction(const char* name) {
  // Threads that arrive during the first call wait here until the table is full. A failed load
  // counts as done too, so it is not tried again in the same run.
  std::call_once(archiveLibrary.loading, [] {
    // RTLD_NOW binds the library's own references at once, leaving no lazy binding for a forked
    // child. RTLD_LOCAL keeps its symbols out of the global scope, as this program defines the
    // same names.
    archiveLibrary.handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!archiveLibrary.handle) archiveLibrary.handle = dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
    // The handle is part of the loop condition: without a library nothing is looked up and the
    // whole table stays null.
    for (std::size_t i = 0; archiveLibrary.handle && i < FunctionCount; ++i)
      archiveLibrary.functions[i] = dlsym(archiveLibrary.handle, FunctionNames[i]);
  });
  // Names are compared by text, and the index found serves both arrays, so their order has to
  // agree.
  for (std::size_t i = 0; i < FunctionCount; ++i)
    if (std::strcmp(FunctionNames[i], name) == 0) return archiveLibrary.functions[i];
  // A name that is not in FunctionNames gives null even if the library has it: a new forwarder
  // needs its name added there as well.
  return nullptr;
}

// Every call but archive_read_new has an archive that archive_read_new made,
// so the library is there.
#define REZEVORI_FORWARD(result, name, parameters, arguments) \
  extern "C" result name parameters { return function<result(*) parameters>(#name) arguments; }

// Null is also how libarchive reports that it could not make an archive, so callers handle a
// missing library with the same test.
extern "C" struct archive* archive_read_new(void) {
  auto create = function<struct archive* (*)(void)>("archive_read_new");
  return create ? create() : nullptr;
}

// The name is used as the function defined and, as text, as the key of the lookup. For
// archive_errno the body becomes a call through function<int(*)(struct archive *
// a)>("archive_errno") with (a).
REZEVORI_FORWARD(int, archive_read_free, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_filter_gzip, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_format_7zip, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_format_cab, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_format_lha, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_format_rar, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_format_rar5, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_support_format_tar, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_set_callback_data, (struct archive * a, void* data), (a, data))
REZEVORI_FORWARD(int, archive_read_set_read_callback, (struct archive * a, archive_read_callback* f), (a, f))
REZEVORI_FORWARD(int, archive_read_set_seek_callback, (struct archive * a, archive_seek_callback* f), (a, f))
REZEVORI_FORWARD(int, archive_read_set_skip_callback, (struct archive * a, archive_skip_callback* f), (a, f))
REZEVORI_FORWARD(int, archive_errno, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_has_encrypted_entries, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_open1, (struct archive * a), (a))
REZEVORI_FORWARD(int, archive_read_next_header, (struct archive * a, struct archive_entry** e), (a, e))
REZEVORI_FORWARD(la_ssize_t, archive_read_data, (struct archive * a, void* buffer, size_t size), (a, buffer, size))
REZEVORI_FORWARD(const char*, archive_entry_pathname, (struct archive_entry * e), (e))
REZEVORI_FORWARD(const char*, archive_entry_pathname_utf8, (struct archive_entry * e), (e))
REZEVORI_FORWARD(const char*, archive_entry_hardlink, (struct archive_entry * e), (e))
REZEVORI_FORWARD(const char*, archive_entry_symlink, (struct archive_entry * e), (e))
REZEVORI_FORWARD(__LA_MODE_T, archive_entry_filetype, (struct archive_entry * e), (e))
REZEVORI_FORWARD(int, archive_entry_is_encrypted, (struct archive_entry * e), (e))
REZEVORI_FORWARD(la_int64_t, archive_entry_size, (struct archive_entry * e), (e))
REZEVORI_FORWARD(int, archive_entry_size_is_set, (struct archive_entry * e), (e))

extern "C" void archive_set_error(struct archive* a, int error, const char* format, ...) {
  // Variable arguments cannot be handed on to another variadic function, so the message is
  // formatted here first; text beyond 255 characters is cut off.
  char text[256];
  va_list list;
  va_start(list, format);
  std::vsnprintf(text, sizeof text, format, list);
  va_end(list);
  // The finished text goes through "%s", so a percent sign in it is not taken for a format a
  // second time.
  function<void (*)(struct archive*, int, const char*, ...)>("archive_set_error")(a, error, "%s", text);
}
