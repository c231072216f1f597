// The words the board writes into an entry: each of its segments begins
// with a 0x02, and the upload and download segments begin (or end) with
// these markers, in code page 437.
#pragma once
#include <string_view>

inline constexpr char SegmentStart = '\x02';
// A segment and its marker as they stand in the line.
inline constexpr std::string_view UploadSegment = "\x02Uploaded By: ";
inline constexpr std::string_view RecordSegment = "\x02\xFE Downloads: ";
// The markers within a segment.
inline constexpr std::string_view UploadMarker = UploadSegment.substr(1);
inline constexpr std::string_view RecordMarker = RecordSegment.substr(1);
inline constexpr std::string_view CountMarker = " times downloaded";
inline constexpr std::string_view LastMarker = "\xFE Last: ";
