// Code page 437 as the terminal shows it: each byte's glyph in Unicode and in
// plain ASCII, the way back from a typed character to its code, UTF-8 both
// ways, and the program's standard output text made readable after
// full-screen mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The Unicode glyph of a code page 437 byte as the PC draws it. 0x00 and 0xFF
// draw as blanks; 0x01-0x1F and 0x7F are the PC's pictures, never controls.
char32_t cp437_glyph(uint8_t code);

// A printable ASCII stand-in for the glyph, for terminals without UTF-8.
char cp437_ascii(uint8_t code);

// The code page 437 code for a typed character, or -1 when the PC has no
// character for it. Only characters a key can deliver map: ASCII 0x20-0x7E and
// the codes 0x80-0xFF; the pictures of control codes do not turn into controls.
int cp437_from_unicode(char32_t ch);

// One UTF-8 character at the start of in (which must not be empty): its length
// in bytes and code point. Length 0 when more bytes are needed and may still
// come (complete false); code point -1 when the bytes are no well-formed UTF-8
// (overlong forms and surrogates included), and then len bytes are used up.
struct Utf8Char {
    size_t len;
    long cp;
};
Utf8Char utf8_char(std::string_view in, bool complete);

// A code point as UTF-8 bytes, appended to out.
void append_utf8(std::string& out, char32_t ch);

// How one byte of PC text appears on this terminal: UTF-8 glyph or ASCII.
std::string cp437_display(uint8_t code, bool utf8);

// The program's standard output (code page 437, CR LF lines, written as a
// teletype of the given width draws it) as terminal text with "\n" line ends
// and every byte shown as its glyph. Empty text gives an empty result.
std::string transcript_text(const std::string& cp437, int columns, bool utf8);

}  // namespace host
