// The screen update: PC video memory against the shadow of what the terminal
// shows, written out with terminfo's sequences, only the cells that changed.
#include "terminal/screen.h"

#include <algorithm>
#include <array>

#include "terminal/terminfo.h"

namespace terminal {

namespace {
// Cell heights in scan lines, to tell a block cursor from an underline.
constexpr int CGA_CELL_LINES = 8;
constexpr int MDA_CELL_LINES = 14;

// DECSCUSR shapes: the PC's cursor blinks.
constexpr int SHAPE_BLINKING_BLOCK = 1;
constexpr int SHAPE_BLINKING_UNDERLINE = 3;

}  // namespace

uint16_t Screen::style_id(const Style& s) {
    for (size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == s) return uint16_t(i);
    styles_.push_back(s);
    blank_looks_.push_back(UNKNOWN);
    return uint16_t(styles_.size() - 1);
}

uint16_t Screen::blank_look(uint16_t style) {
    if (blank_looks_[style] != UNKNOWN) return blank_looks_[style];
    // A space shows its background and whatever draws across the whole cell.
    // Reverse makes the text colour the background. Blink stays: some
    // consoles show it as a bright background.
    Style look = styles_[style];
    if (look.reverse) {
        look.bg = ANY;
    } else {
        look.fg = ANY;
        look.bold = false;
    }
    const uint16_t id = style_id(look);
    blank_looks_[style] = id;
    return id;
}

void Screen::show_cursor(const pc::Machine& m, std::string& out) {
    const bool visible =
        !m.cursor_hidden() && m.cursor_row() < pc::TEXT_ROWS && m.cursor_col() < m.columns();
    if (!visible) {
        if (cursor_visible_ != 0) out += terminfo::format(civis_);
        cursor_visible_ = 0;
        return;
    }
    reach(terminal_row(m.cursor_row()), fold_.columns.window_col(m.cursor_row(), m.cursor_col()),
          false, out);
    const int lines = m.video_mode() == 7 ? MDA_CELL_LINES : CGA_CELL_LINES;
    const int start = m.cursor_start() & 0x1F, end = m.cursor_end() & 0x1F;
    // A tall cursor, or insert mode on: block; otherwise an underline, so the
    // shape tells insert from overwrite where the terminal can set it.
    const bool insert = (m.shift_flags() & pc::SHIFT_INSERT) != 0;
    const int block = (insert || start > end || (end - start + 1) * 2 >= lines) ? 1 : 0;
    if (cursor_visible_ != 1) out += terminfo::format(cnorm_);
    // Where the terminal cannot reset it, only once its own colour is known.
    if (!cursor_colour_.empty() && (!cursor_colour_reset_.empty() || terminal_cursor_rgb_ >= 0)) {
        // The PC draws its cursor in the text colour of the cell under it.
        const size_t at = (size_t(m.cursor_row()) * m.columns() + m.cursor_col()) * 2 + 1;
        const uint32_t rgb = text_rgb(m.page()[at], m.video_mode() == 7);
        if (int64_t(rgb) != cursor_rgb_) {
            out += cursor_colour(rgb);
            cursor_rgb_ = rgb;
        }
    }
    if (!ss_.empty() && (block != cursor_block_ || cursor_visible_ != 1))
        out += terminfo::format(ss_, block ? SHAPE_BLINKING_BLOCK : SHAPE_BLINKING_UNDERLINE);
    cursor_visible_ = 1;
    cursor_block_ = block;
}

uint16_t Screen::attr_style(uint8_t attr, bool mda) {
    const size_t at = attr + (mda ? 256 : 0);
    uint16_t& id = attr_ids_[at];
    if (id == UNKNOWN) {
        Style s = cell_style(attr, mda, palette_);
        attr_hidden_[at] = s.hidden;
        s.hidden = false;
        // Where underline and colour do not mix, the colours are left out.
        if (s.underline && underline_drops_colour_) s.fg = s.bg = -1;
        id = style_id(s);
    }
    return id;
}

host::Fold Screen::layout(const pc::Machine& m, int rows, int cols) {
    const bool mda = m.video_mode() == 7;
    host::CellLooks looks;
    looks.cols = m.columns();
    // Where the whole screen fits, no cell need be looked at: nothing folds.
    if (rows < pc::TEXT_ROWS || cols < m.columns()) {
        const uint8_t* page = m.page();
        for (int r = 0; r < pc::TEXT_ROWS; ++r)
            for (int c = 0; c < looks.cols; ++c) {
                const uint8_t* cell = page + (size_t(r) * size_t(looks.cols) + size_t(c)) * 2;
                const uint16_t id = attr_style(cell[1], mda);
                const bool blank = blank_glyph_[cell[0]] || attr_hidden_[cell[1] + (mda ? 256 : 0)];
                looks.at(r, c) = blank ? blank_look(id) : host::SHOWS_GLYPH;
            }
    }
    const bool cursor_shown = !m.cursor_hidden() && m.cursor_col() < m.columns();
    return host::fold_screen(rows, cols, looks, cursor_shown ? m.cursor_row() : -1,
                             cursor_shown ? m.cursor_col() : -1);
}

int Screen::terminal_row(int pc_row) const {
    return pc_row < pc::TEXT_ROWS ? fold_.rows.window_row[size_t(pc_row)] : pc_row;
}

void Screen::want_cells(const pc::Machine& m, int rows, int cols) {
    const int pc_cols = m.columns();
    const bool mda = m.video_mode() == 7;
    Style border = border_style(m.border(), mda, palette_);
    border.hidden = false;
    const Want around{{BLANK, blank_look(style_id(border))}, style_id(border)};
    const uint8_t* page = m.page();
    const int pc_rows = pc::TEXT_ROWS - fold_.rows.folded_count();
    std::array<int, pc::TEXT_ROWS> shown{};  // the PC row of each terminal row
    for (int r = 0; r < pc::TEXT_ROWS; ++r)
        if (fold_.rows.window_row[size_t(r)] >= 0)
            shown[size_t(fold_.rows.window_row[size_t(r)])] = r;
    // The cursor shows in its cell's text colour in many terminals: on a blank
    // the cell's own, never one left in the pen by the text before it.
    const bool cursor_shown = !m.cursor_hidden() && m.cursor_row() < pc::TEXT_ROWS &&
                              m.cursor_col() < pc_cols && !fold_.rows.folded[m.cursor_row()];
    want_.resize(size_t(rows) * size_t(cols));
    for (int r = 0; r < rows; ++r) {
        const int pc_row = r < pc_rows ? shown[size_t(r)] : r;
        for (int c = 0; c < cols; ++c) {
            Want& w = want_[size_t(r) * cols + c];
            const int pc_col = r < pc_rows ? fold_.columns.pc_col(pc_row, c) : -1;
            if (pc_col < 0) {
                w = around;
                continue;
            }
            const uint8_t* cell = page + (size_t(pc_row) * pc_cols + pc_col) * 2;
            const uint16_t id = attr_style(cell[1], mda);
            w.style = id;
            const bool blank = attr_hidden_[cell[1] + (mda ? 256 : 0)] || blank_glyph_[cell[0]];
            const bool under_cursor =
                cursor_shown && pc_row == m.cursor_row() && pc_col == m.cursor_col();
            if (!blank)
                w.cell = Cell{cell[0], id};
            else
                w.cell = Cell{BLANK, under_cursor ? id : blank_look(id)};
        }
    }
}

bool Screen::satisfies(const Cell& have, const Cell& want) {
    if (have.glyph != want.glyph || have.look == UNKNOWN) return false;
    if (have.glyph != BLANK || have.look == want.look) return have.look == want.look;
    // A blank wanted with a full style (under the cursor) needs exactly that;
    // any other needs only to look alike.
    const Style& w = styles_[want.look];
    if (w.fg != ANY && w.bg != ANY) return false;
    return blank_look(have.look) == want.look;
}

void Screen::repaint(std::string& out) {
    // Clear to the background most blanks have, where clearing fills with it;
    // those blanks are then drawn already.
    int bg = -1;
    if (bce_ && palette_.colors > 0) {
        std::array<int, 17> count{};
        for (const Want& w : want_) {
            if (w.cell.glyph != BLANK) continue;
            const Style& look = styles_[w.cell.look];
            if (!look.reverse && !look.underline && !look.blink) ++count[size_t(look.bg + 1)];
        }
        bg = int(std::max_element(count.begin(), count.end()) - count.begin()) - 1;
    }
    Style clean;
    clean.bg = int8_t(bg);
    pen_known_ = false;
    set_pen(clean, out);
    out += terminfo::format(clear_);
    shadow_.assign(want_.size(), Cell{BLANK, pen_id_});
    cur_row_ = cur_col_ = 0;  // clearing homes the cursor
}

bool Screen::drawable(const Want& w) {
    return pen_known_ && satisfies(Cell{w.cell.glyph, pen_id_}, w.cell);
}

void Screen::after_write(int row, int col) {
    cur_row_ = row;
    cur_col_ = col + 1;
    // Past the last column the cursor waits there to wrap, or it is lost.
    if (cur_col_ == cols_ && !wrap_pending_) cur_row_ = cur_col_ = -1;
}

void Screen::draw(int row, int col, std::string& out) {
    const size_t at = size_t(row) * cols_ + col;
    const Want& w = want_[at];
    if (w.cell.glyph != BLANK || text_follows_in(row, col, w.style)) {
        // A blank before text of its own style takes that style now, at no
        // cost: the cursor standing on it then shows in the right colour.
        set_pen(styles_[w.style], out);
    } else if (!drawable(w)) {
        // A blank needs only its look: the pen as it is with the look's
        // colours may be cheaper to reach than the cell's own style.
        Style cheap = styles_[w.style];
        if (pen_known_) {
            const Style look = styles_[w.cell.look];
            cheap = pen_;
            if (look.reverse) {
                cheap.fg = look.fg;
                cheap.bold = look.bold;
            } else {
                cheap.bg = look.bg;
            }
            cheap.reverse = look.reverse;
            cheap.blink = look.blink;
            cheap.underline = look.underline;
            if (cheap.underline && underline_drops_colour_) cheap.fg = cheap.bg = -1;
            if (blank_look(style_id(cheap)) != w.cell.look ||
                pen_change(cheap).size() > pen_change(styles_[w.style]).size())
                cheap = styles_[w.style];
        }
        set_pen(cheap, out);
    }
    out += w.cell.glyph == BLANK ? std::string(" ") : glyphs_[w.cell.glyph];
    shadow_[at] = Cell{w.cell.glyph, pen_id_};
    after_write(row, col);
}

bool Screen::text_follows_in(int row, int col, uint16_t style) const {
    const int end = std::min(cols_, col + 1 + LOOKAHEAD_CELLS);
    for (int c = col + 1; c < end; ++c) {
        const Want& w = want_[size_t(row) * cols_ + c];
        if (w.cell.glyph != BLANK) return w.style == style;
    }
    return false;
}

void Screen::draw_last_cell(int row, int col, std::string& out) {
    // Writing the bottom-right cell would scroll: write its glyph one cell to
    // the left, then insert a blank before it, which pushes it into place, and
    // draw the cell to its left again.
    const size_t at = size_t(row) * cols_ + col;
    const Want& w = want_[at];
    reach(row, col - 1, true, out);
    set_pen(styles_[w.style], out);
    out += w.cell.glyph == BLANK ? std::string(" ") : glyphs_[w.cell.glyph];
    cur_col_ = col;
    shadow_[at] = Cell{w.cell.glyph, pen_id_};
    reach(row, col - 1, false, out);
    out += ich1_;
    shadow_[at - 1] = Cell{};
    draw(row, col - 1, out);
}

void Screen::frame(const pc::Machine& m, int rows, int cols, std::string& out) {
    const host::Fold fold = layout(m, rows, cols);
    if (fold.notice) {
        draw_notice(fold.needed_cols, fold.needed_rows, rows, cols, out);
        return;
    }
    // Where the fold moves, nearly every cell moves with it: all is drawn afresh.
    const bool full = notice_ || !valid_ || rows != rows_ || cols != cols_ ||
                      fold.rows.folded != fold_.rows.folded || !(fold.columns == fold_.columns);
    rows_ = rows;
    cols_ = cols;
    fold_ = fold;
    notice_ = false;
    valid_ = true;
    want_cells(m, rows, cols);
    if (full) repaint(out);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const size_t at = size_t(r) * cols + c;
            if (satisfies(shadow_[at], want_[at].cell)) continue;
            if (last_cell_scrolls_ && r == rows - 1 && c == cols - 1) {
                // Without a way to insert, the cell stays as it is rather than scroll.
                if (!ich1_.empty() && cols >= 2) draw_last_cell(r, c, out);
                continue;
            }
            reach(r, c, true, out);
            draw(r, c, out);
        }
    }
    show_cursor(m, out);
}

}  // namespace terminal
