// Whether a ZIP's description member is locked with a password, seen from
// its central directory before unzip is started: unzip would only skip it.
#pragma once
#include <string>

// True when a top-level FILE_ID.DIZ of the archive (the stored name in any
// letter case, as unzip -C matches it), or DESC.SDI when there is no
// FILE_ID.DIZ, has the encryption bit set. False when the central directory
// cannot be found or read: unzip then decides, as for any other archive.
bool zipDescriptionEncrypted(const std::string& hostName);
