// UTF-8 and UTF-16 both ways, for the Windows calls that take wide strings
// (file names, the command line, console output) while the program keeps
// UTF-8 inside. Pure text work: no platform header, so it is tested anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// UTF-8 to UTF-16. A byte that is no part of a well-formed sequence becomes
// U+FFFD, one for each such byte. A surrogate in its three-byte form (as
// utf16_to_utf8 writes a lone one) comes back as that surrogate, so that a
// file name survives the way there and back.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8. A surrogate without its partner, which Windows file names
// and command lines may hold, is written in the three-byte form instead of
// being lost.
std::string utf16_to_utf8(std::u16string_view text);

// How many leading bytes of text end on a whole character; the rest (at most
// three bytes) is the start of a sequence that more text may complete. Bytes
// that can never become a character count as whole: they are U+FFFD already.
size_t utf8_whole_prefix(std::string_view text);

}  // namespace host
