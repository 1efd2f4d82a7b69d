// Drawing the PC screen on the terminal: the capabilities it is drawn with,
// the shadow of what the terminal shows, and each update as one string of
// bytes holding only the cells that changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "terminal/attributes.h"

namespace terminal {

// The sizes the PC needs, and the notice shown on a smaller terminal.
std::string size_notice(int columns);

class Screen {
public:
    // Take the capabilities of the terminal description terminfo has loaded.
    // Returns false with a reason when the terminal cannot show the PC.
    bool load(const std::string& term, bool utf8, std::string& error);
    const Palette& palette() const { return palette_; }

    // Sequences to enter and leave full-screen mode; leave() puts back every
    // mode enter() and the frames switched on.
    std::string enter();
    std::string leave();
    // What leave() writes, for a last-resort restore that cannot build it then.
    std::string leave_sequence() const;
    std::string bell() const { return bell_; }

    // The terminal's contents are unknown (new, resized, resumed): the next
    // frame clears and repaints it all.
    void invalidate() { valid_ = false; }

    // Append to out what makes a rows x cols terminal show m.
    void frame(const pc::Machine& m, int rows, int cols, std::string& out);

    // How a PC byte is drawn on this terminal (for the glyph tests).
    const std::string& glyph(uint8_t code) const { return glyphs_[code]; }

private:
    struct Cell {
        uint32_t glyph = 0;  // the PC code drawn, or 0x100 for a blank
        uint16_t style = UNKNOWN;
        bool operator==(const Cell&) const = default;
    };
    static constexpr uint16_t UNKNOWN = 0xFFFF;

    uint16_t style_id(const Style& s);
    std::string sgr(const Style& s) const;
    std::string colour(bool foreground, int n) const;
    void move(int row, int col, std::string& out);
    void show_cursor(const pc::Machine& m, std::string& out);

    // Capabilities.
    std::string cup_, sgr0_, bold_, blink_, rev_, smul_, setaf_, setab_, setf_, setb_;
    std::string civis_, cnorm_, smcup_, rmcup_, clear_, bell_, ss_, se_, extras_on_, extras_off_;
    bool last_cell_scrolls_ = false;  // writing the bottom-right cell scrolls
    bool aixterm_bright_ = false;     // bright colours by SGR 90-97 and 100-107
    bool underline_drops_colour_ = false;
    Palette palette_;
    std::array<std::string, 256> glyphs_;

    // What the terminal shows.
    std::vector<Style> styles_;
    std::array<uint16_t, 512> attr_ids_{};  // style of each attribute, colour then MDA
    std::vector<std::string> style_sgr_;
    std::vector<Cell> shadow_;
    int rows_ = 0, cols_ = 0;
    bool valid_ = false;
    bool notice_ = false;
    int cur_row_ = -1, cur_col_ = -1;  // where the terminal's cursor is; -1 unknown
    uint16_t cur_style_ = UNKNOWN;
    int cursor_visible_ = -1;  // -1 unknown
    int cursor_block_ = -1;
};

}  // namespace terminal
