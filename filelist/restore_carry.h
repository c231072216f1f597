// What a restore carries over from the listing it replaces: the entries the
// board added since the generation was kept (named in the current listing,
// absent from the generation, their files in the download directory), so
// that putting back last night's listing does not lose today's uploads.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct CarriedUploads {
  std::string bytes;               // the entries' lines as the current listing has them
  std::vector<std::string> names;  // upper-cased, in listing order
};

// The uploads of `current` that `generation` lacks whose files are in the
// download directory `downloadPath`.
CarriedUploads uploadsSince(const std::string& downloadPath, std::string_view current, std::string_view generation);
// The generation with the uploads after its last line (before a closing
// Ctrl-Z), a line end added where its last line has none.
std::string withUploads(std::string generation, const CarriedUploads& uploads);
