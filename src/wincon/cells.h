// Video memory as console cells, and the PC's cursor as the console's. The
// cell mirrors the console's CHAR_INFO and the cursor its CONSOLE_CURSOR_INFO,
// so that both translations are plain functions that build and are tested
// anywhere.
#pragma once

#include <cstdint>

namespace wincon {

// The console's attribute bits are the PC's colour attribute byte, bit for
// bit: text colour low, background high, bit 7 the bright background that
// the PC's blink bit becomes. Its underline is a bit of its own
// (COMMON_LVB_UNDERSCORE).
constexpr uint16_t CELL_UNDERSCORE = 0x8000;

// One cell as the console holds it: a UTF-16 character and its attributes.
struct ConsoleCell {
    char16_t ch = u' ';
    uint16_t attributes = 0x07;
    bool operator==(const ConsoleCell&) const = default;
};

// A cell of video memory (character and attribute bytes) in the console: the
// byte as its PC glyph, never a control; the attribute as it is, or, in the
// monochrome mode, the look the MDA gives it in grey on black.
ConsoleCell console_cell(uint8_t code, uint8_t attr, bool mda);

// A cell outside the PC's screen, in the border's colour.
ConsoleCell border_cell(uint8_t border, bool mda);

// Whether a cell shows nothing but its background: a blank glyph, or text in
// the colour it stands on.
bool blank_cell(const ConsoleCell& c);

// Whether a row of cells shows nothing but one background colour: what a
// short window may fold away.
bool blank_row(const ConsoleCell* cells, int count);

// The console's cursor: shown or not, and its height in percent of the cell.
struct CursorLook {
    bool visible = true;
    uint32_t size = 25;
    bool operator==(const CursorLook&) const = default;
};

// The PC's cursor lines (start and end scan line, start's bit 5 hiding it) as
// a height: the share of the cell's 8 lines (14 on the MDA) they cover, at
// least 1 percent; a start after the end wraps round the cell, a full block.
// With Insert on it shows as a block, as in the terminal host, so that the
// shape tells insert from overwrite.
CursorLook cursor_look(uint8_t start, uint8_t end, bool mda, bool insert);

}  // namespace wincon
