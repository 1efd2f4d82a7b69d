// PC character attributes as terminal styles: CGA colours on 16- and 8-colour
// terminals, a monochrome look on terminals without colour, and the MDA's
// attributes in mode 7.
#pragma once

#include <cstdint>

namespace terminal {

// What the terminal can show.
struct Palette {
    int colors = 0;      // 0 (none), 8 or 16; more counts as 16
    bool blink = false;  // the terminal has a blink attribute
};

// A terminal style. Colours are terminal colour numbers (ANSI order, 8-15 the
// bright ones); -1 leaves the terminal's own colour.
struct Style {
    int8_t fg = -1, bg = -1;
    bool bold = false, blink = false, underline = false, reverse = false;
    bool hidden = false;  // the character is not shown: draw a blank instead
    bool operator==(const Style&) const = default;
};

// The terminal colour number of a CGA colour (0-15).
int ansi_colour(int cga);

// The colour the PC draws a cell's text (and the cursor over it) in, as
// 0xRRGGBB: the CGA's sixteen, or the MDA's normal and intense green-less grey.
uint32_t text_rgb(uint8_t attr, bool mda);

// The style of a cell with attribute attr; mda is set in video mode 7.
Style cell_style(uint8_t attr, bool mda, const Palette& p);

// The style of the area around the PC screen in the border colour.
Style border_style(uint8_t border, bool mda, const Palette& p);

}  // namespace terminal
