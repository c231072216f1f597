// The names of the description files: as the unpackers are asked for them,
// and as they are looked for, in any spelling, where an unpacker left them.
#pragma once

constexpr const char* DizName = "file_id.diz";
constexpr const char* SdiName = "desc.sdi";
constexpr const char* AnsName = "file_id.ans";
