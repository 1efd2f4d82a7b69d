// Cells and the cursor for the console: code page 437 glyphs, attributes as
// they are (the MDA's turned into their look), which cells and rows show
// nothing, cursor lines as a height.
#include "wincon/cells.h"

#include "host/cp437.h"
#include "pc/pc.h"

namespace wincon {

namespace {

constexpr int CGA_CELL_LINES = 8;
constexpr int MDA_CELL_LINES = 14;
constexpr uint8_t GREY_ON_BLACK = 0x07, BLACK_ON_GREY = 0x70, BLACK = 0x00, GREY = 0x77;
constexpr uint8_t INTENSITY = 0x08;

// The MDA knows normal, bright, underlined, reverse and invisible text; the
// console shows them in grey on black.
uint16_t mda_attributes(uint8_t attr) {
    const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    if (bg == 7) return fg == 0 ? BLACK_ON_GREY : GREY;  // reverse; anything else on it is hidden
    if (fg == 0) return BLACK;
    uint16_t a = GREY_ON_BLACK | (attr & INTENSITY);
    if (fg == 1) a |= CELL_UNDERSCORE;
    return a;
}

}  // namespace

ConsoleCell console_cell(uint8_t code, uint8_t attr, bool mda) {
    // Every glyph of code page 437 lies in the Basic Multilingual Plane.
    return {char16_t(host::cp437_glyph(code)), mda ? mda_attributes(attr) : uint16_t(attr)};
}

ConsoleCell border_cell(uint8_t border, bool mda) {
    return {u' ', uint16_t(mda ? 0 : (border & 0x0F) << 4)};
}

bool blank_cell(const ConsoleCell& c) {
    if (c.attributes & CELL_UNDERSCORE) return false;
    return c.ch == u' ' || (c.attributes & 0x0F) == ((c.attributes >> 4) & 0x0F);
}

bool blank_row(const ConsoleCell* cells, int count) {
    for (int c = 0; c < count; ++c) {
        if (!blank_cell(cells[c])) return false;
        // Two backgrounds side by side draw a line of their own.
        if ((cells[c].attributes & 0xF0) != (cells[0].attributes & 0xF0)) return false;
    }
    return true;
}

CursorLook cursor_look(uint8_t start, uint8_t end, bool mda, bool insert) {
    if (start & pc::CURSOR_HIDDEN) return {false, 1};
    const int lines = mda ? MDA_CELL_LINES : CGA_CELL_LINES;
    const int first = start & 0x1F, last = end & 0x1F;
    if (insert || first > last) return {true, 100};
    // Lines below the cell's last count as its last.
    const int top = first < lines ? first : lines - 1;
    const int bottom = last < lines ? last : lines - 1;
    const int covered = bottom - top + 1;
    const int size = (covered * 100 + lines - 1) / lines;
    return {true, uint32_t(size < 1 ? 1 : size > 100 ? 100 : size)};
}

}  // namespace wincon
