// CGA and MDA attributes to terminal styles.
#include "terminal/attributes.h"

namespace terminal {

namespace {

constexpr int CGA_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How light each CGA colour looks (0-255), to tell text from background on a
// terminal that only has light-on-dark and reverse.
constexpr int LIGHTNESS[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                               85, 103, 185, 204, 126, 145, 235, 255};

Style monochrome(uint8_t attr, const Palette& p) {
    Style s;
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    s.hidden = fg == bg;
    s.reverse = s.hidden ? LIGHTNESS[bg] >= LIGHTNESS[2] : LIGHTNESS[bg] > LIGHTNESS[fg];
    s.bold = (attr & 0x08) && !s.hidden;
    // Blue on black is the attribute the MDA underlines; keep that meaning.
    s.underline = (attr & 0x77) == 0x01;
    s.blink = (attr & 0x80) && p.blink && !s.hidden;
    return s;
}

Style mda(uint8_t attr, const Palette& p) {
    Style s;
    const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    if (bg == 7) {
        s.reverse = true;
        s.hidden = fg != 0;
    } else {
        s.hidden = fg == 0;
        s.underline = fg == 1;
    }
    s.bold = (attr & 0x08) && !s.hidden && !s.reverse;
    s.blink = (attr & 0x80) && p.blink && !s.hidden;
    if (p.colors == 0) return s;
    // On a colour terminal the MDA's green or amber becomes grey on black.
    const bool reverse = s.reverse;
    s.reverse = false;
    s.bg = int8_t(reverse ? 7 : 0);
    s.fg = int8_t(s.hidden ? s.bg : reverse ? 0 : 7);
    if (s.bold && p.colors >= 16) {
        s.fg = 15;
        s.bold = false;
    }
    return s;
}

}  // namespace

uint32_t text_rgb(uint8_t attr, bool mda) {
    // The CGA's colours: two-thirds intensity, a third more for bright, and
    // dark yellow as brown.
    static constexpr uint32_t CGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    if (!mda) return CGA[attr & 0x0F];
    // The MDA shows its text dark on the reversed attributes, else normal or intense.
    if ((attr & 0x07) == 0) return CGA[0];
    return (attr & 0x08) ? CGA[15] : CGA[7];
}

int ansi_colour(int cga) {
    return CGA_TO_ANSI[cga & 7] + (cga & 8);
}

Style cell_style(uint8_t attr, bool is_mda, const Palette& p) {
    if (is_mda) return mda(attr, p);
    if (p.colors == 0) return monochrome(attr, p);
    Style s;
    if (p.colors >= 16) {
        // Sixteen background colours: the blink bit shows as a bright background.
        s.fg = int8_t(ansi_colour(attr & 0x0F));
        s.bg = int8_t(ansi_colour((attr >> 4) & 0x0F));
        s.hidden = s.fg == s.bg;
        return s;
    }
    s.fg = int8_t(ansi_colour(attr & 0x07));
    s.bg = int8_t(ansi_colour((attr >> 4) & 0x07));
    s.bold = attr & 0x08;
    s.hidden = s.fg == s.bg && !s.bold;
    s.bold = s.bold && !s.hidden;
    s.blink = (attr & 0x80) && p.blink && !s.hidden;
    return s;
}

Style border_style(uint8_t border, bool is_mda, const Palette& p) {
    Style s;
    s.hidden = true;
    if (p.colors == 0) return s;
    const int colour = is_mda ? 0 : border & (p.colors >= 16 ? 0x0F : 0x07);
    s.fg = s.bg = int8_t(ansi_colour(colour));
    return s;
}

}  // namespace terminal
