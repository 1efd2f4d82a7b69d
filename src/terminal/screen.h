// Drawing the PC screen on the terminal: the capabilities it is drawn with,
// the shadow of what the terminal shows, and each update as one string of
// bytes holding only the cells that changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/row_fold.h"
#include "pc/pc.h"
#include "terminal/attributes.h"

namespace terminal {

// The notice shown on a terminal too small for the screen: the size that
// shows it (columns x rows), and what keys do meanwhile.
std::string size_notice(int columns, int rows);

class Screen {
public:
    // Take the capabilities of the terminal description terminfo has loaded
    // (screen_capabilities.cpp, with enter and leave). Returns false with a
    // reason when the terminal cannot show the PC.
    bool load(const std::string& term, bool utf8, std::string& error);
    const Palette& palette() const { return palette_; }

    // Sequences to enter and leave full-screen mode; leave() puts back every
    // mode enter() and the frames switched on.
    std::string enter();
    std::string leave();
    // What leave() writes, for a last-resort restore that cannot build it then.
    std::string leave_sequence() const;
    // The question for the terminal's own cursor colour, the first time it is
    // asked for, where the screen sets the cursor's colour and cannot reset it
    // (urxvt); nothing otherwise.
    std::string cursor_colour_query();
    // The terminal answered it: the colour leave() sets back, 0xRRGGBB. Only
    // then is the cursor's colour set where it cannot be reset.
    void terminal_cursor_colour(uint32_t rgb) { terminal_cursor_rgb_ = rgb; }
    std::string bell() const { return bell_; }

    // The terminal's contents are unknown (new, resized, resumed): the next
    // frame clears and repaints it all.
    void invalidate() {
        valid_ = false;
        pen_known_ = false;
    }

    // Append to out what makes a rows x cols terminal show m.
    void frame(const pc::Machine& m, int rows, int cols, std::string& out);

    // Whether a rows x cols terminal can show m's screen, rather than the notice.
    bool shows(const pc::Machine& m, int rows, int cols) { return !layout(m, rows, cols).notice; }

private:
    static constexpr uint16_t UNKNOWN = 0xFFFF;
    static constexpr uint32_t BLANK = 0x100;
    // A colour of a look that cannot be seen (a blank's text colour).
    static constexpr int8_t ANY = -2;

    // A cell as the terminal shows it: the PC code drawn (BLANK for every
    // glyph drawn as a space) and its look, an index into styles_. Two cells
    // that look alike compare equal, whatever attributes made them.
    struct Cell {
        uint32_t glyph = BLANK;
        uint16_t look = UNKNOWN;
        bool operator==(const Cell&) const = default;
    };
    // A cell the PC wants: its look, and the style it is drawn with.
    struct Want {
        Cell cell;
        uint16_t style = UNKNOWN;
    };

    // The PC cells a rows x cols terminal shows of m, or the notice.
    host::Fold layout(const pc::Machine& m, int rows, int cols);
    int terminal_row(int pc_row) const;
    uint16_t attr_style(uint8_t attr, bool mda);
    // A cell the terminal shows satisfies what is wanted of it.
    bool satisfies(const Cell& have, const Cell& want);
    void draw_last_cell(int row, int col, std::string& out);
    // The size notice in place of the screen (screen_notice.cpp).
    void draw_notice(int needed_cols, int needed_rows, int rows, int cols, std::string& out);
    // Text in style comes within a few cells after (row, col), blanks between.
    static constexpr int LOOKAHEAD_CELLS = 8;
    bool text_follows_in(int row, int col, uint16_t style) const;
    uint16_t style_id(const Style& s);
    uint16_t blank_look(uint16_t style);
    std::string colour(bool foreground, int n) const;
    void want_cells(const pc::Machine& m, int rows, int cols);
    void repaint(std::string& out);
    void draw(int row, int col, std::string& out);
    bool drawable(const Want& w);
    void show_cursor(const pc::Machine& m, std::string& out);
    void after_write(int row, int col);

    // The cheapest bytes for a pen change and for cursor motions (screen_pen_motion.cpp).
    std::string pen_change(const Style& to) const;
    std::string motion(int row, int col) const;
    // Get the cursor to (row, col) for writing there (write) or for showing it.
    void reach(int row, int col, bool write, std::string& out);
    void set_pen(Style s, std::string& out);

    // Capabilities, the fixed ones already formatted.
    std::string cup_, cuf_, cub_, cud_, cuu_, hpa_, vpa_;
    std::string cuf1_, cub1_, cud1_, cuu1_, home_;
    std::string sgr0_, bold_, blink_, rev_, smul_;
    std::array<std::string, 16> fg_, bg_;
    std::string setaf_, setab_, setf_, setb_;
    std::string civis_, cnorm_, smcup_, rmcup_, clear_, bell_, ss_, se_, extras_on_, extras_off_;
    std::string ich1_;  // insert one blank at the cursor
    // The cursor's colour (OSC 12) where the terminal takes one, and its reset
    // where it has one, else the query for the colour to set back; the colour
    // last set and the terminal's own, 0xRRGGBB, -1 unknown.
    std::string cursor_colour_, cursor_colour_reset_, cursor_colour_query_;
    bool cursor_colour_asked_ = false;
    int64_t cursor_rgb_ = -1;
    int64_t terminal_cursor_rgb_ = -1;
    std::string cursor_colour(uint32_t rgb) const;
    std::string cursor_colour_back() const;
    bool last_cell_scrolls_ = false;  // writing the bottom-right cell scrolls
    bool wrap_pending_ = false;       // after the last column the cursor waits to wrap
    bool bce_ = false;                // clearing fills with the current background
    bool msgr_ = false;               // moving with attributes on is safe
    bool aixterm_bright_ = false;     // bright colours by SGR 90-97 and 100-107
    bool underline_drops_colour_ = false;
    Palette palette_;
    std::array<std::string, 256> glyphs_;
    std::array<bool, 256> blank_glyph_{};  // the byte draws as a space

    // Styles and looks, interned.
    std::vector<Style> styles_;
    std::vector<uint16_t> blank_looks_;     // per style: how a blank in it looks
    std::array<uint16_t, 512> attr_ids_{};  // style of each attribute, colour then MDA
    std::array<bool, 512> attr_hidden_{};

    // What the terminal shows.
    std::vector<Cell> shadow_;
    std::vector<Want> want_;
    int rows_ = 0, cols_ = 0;
    bool valid_ = false;
    bool notice_ = false;
    int notice_columns_ = 0;  // the size the notice asks for
    int notice_rows_ = 0;
    host::Fold fold_;  // the PC rows and columns the last frame left out
    // Where the terminal's cursor is; -1 unknown. A column of cols_ means it
    // waits at the row's end to wrap with the next glyph.
    int cur_row_ = -1, cur_col_ = -1;
    Style pen_;  // the attributes the terminal writes with
    uint16_t pen_id_ = UNKNOWN;
    bool pen_known_ = false;
    int cursor_visible_ = -1;  // -1 unknown
    int cursor_block_ = -1;
};

}  // namespace terminal
