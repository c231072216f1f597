// Taking a file's own description out of its archive: the one path from a
// source to the bytes, and from the bytes into the buffer. Nothing here
// writes to the screen.
#pragma once
#include <string>

#include "description/buffer.h"
#include "description/description_load.h"
#include "description/fetched.h"
#include "description/left_file.h"
#include "description/outcome.h"
#include "description/source.h"

// Reads the source's description. An unpacker runs in `directory`: a
// private one is left empty afterwards; an empty name stands for the
// working directory, where only the description files are removed, every
// spelling of them. whenSlow is called once when an in-process read takes
// long. Safe to call from several threads at once, each with a directory of
// its own.
//
// .ZIP is read in the program where it can be, else goes to unzip; .ARJ to
// arj, .ARC to nomarch, .PAK and .ZOO to unar, each asked only for a
// description file that their headers, walked first, show at the top of
// the archive; .EXE and .COM are read as the ZIP, ARJ, LHA or RAR archive
// behind the program's stub, and a plain program costs two reads and no
// unpacker; the formats of archive_reader.h are read in-process.
FetchedDescription fetchDescription(const DescriptionSource& source, const std::string& directory,
                                    void (*whenSlow)() = nullptr);

// The description of the file in hand, from `source` (sourceInHand's):
// unpackers run in the working directory; a source that runs none takes a
// description file put into the working directory from outside, unless no
// file can have come there since it was last cleaned. The outcome and the
// unpacker are what the screen's last extraction is to be known by (the
// source's own when nothing was read); `stopped` when a stop signal came
// during the read.
FetchedDescription fetchDescriptionInHand(const DescriptionSource& source, void (*whenSlow)() = nullptr);

// Fills the buffer from fetched bytes exactly as from an unpacked file;
// false (and the placeholder in line 0) when they could not be opened.
// `load`, when given, says what the load made of them.
bool loadFetchedDescription(const FetchedDescription& fetched, DescriptionLoad* load = nullptr);
