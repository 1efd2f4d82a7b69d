// The screen update: PC video memory against the shadow of what the terminal
// shows, written out with terminfo's sequences; plus the small-terminal notice.
#include "terminal/screen.h"

#include <wchar.h>

#include <algorithm>

#include "terminal/cp437.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {
// Cell heights in scan lines, to tell a block cursor from an underline.
constexpr int CGA_CELL_LINES = 8;
constexpr int MDA_CELL_LINES = 14;
constexpr uint32_t BLANK = 0x100;

// DECSCUSR shapes: the PC's cursor blinks.
constexpr int SHAPE_BLINKING_BLOCK = 1;
constexpr int SHAPE_BLINKING_UNDERLINE = 3;

// xterm's metaSendsEscape, saved and set, then restored: Alt+key as Esc key.
constexpr const char* META_ESCAPE_ON = "\x1b[?1036s\x1b[?1036h";
constexpr const char* META_ESCAPE_OFF = "\x1b[?1036r";

// ncv's bit for underline.
constexpr int NCV_UNDERLINE = 2;

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
}  // namespace

std::string size_notice(int columns) {
    return "bvqconfg needs a terminal of at least " + std::to_string(columns) + " x " +
           std::to_string(pc::TEXT_ROWS);
}

bool Screen::load(const std::string& term, bool utf8, std::string& error) {
    cup_ = terminfo::text("cup");
    if (cup_.empty() || terminfo::flag("hc")) {
        error = "the terminal type '" + term + "' cannot move the cursor";
        return false;
    }
    sgr0_ = terminfo::text("sgr0");
    bold_ = terminfo::text("bold");
    blink_ = terminfo::text("blink");
    rev_ = terminfo::text("rev");
    smul_ = terminfo::text("smul");
    setaf_ = terminfo::text("setaf");
    setab_ = terminfo::text("setab");
    setf_ = terminfo::text("setf");
    setb_ = terminfo::text("setb");
    civis_ = terminfo::text("civis");
    cnorm_ = terminfo::text("cnorm");
    smcup_ = terminfo::text("smcup");
    rmcup_ = terminfo::text("rmcup");
    clear_ = terminfo::text("clear");
    bell_ = terminfo::format(terminfo::text("bel"));
    ss_ = terminfo::text("Ss");
    se_ = terminfo::text("Se");
    last_cell_scrolls_ = terminfo::flag("am") && !terminfo::flag("xenl");
    const int ncv = terminfo::number("ncv");
    underline_drops_colour_ = ncv > 0 && (ncv & NCV_UNDERLINE);

    const bool xterm = starts_with(term, "xterm");
    extras_on_ = xterm ? META_ESCAPE_ON : "";
    extras_off_ = xterm ? META_ESCAPE_OFF : "";

    const bool has_colour =
        (!setaf_.empty() && !setab_.empty()) || (!setf_.empty() && !setb_.empty());
    const int colors = has_colour ? terminfo::number("colors") : 0;
    palette_.colors = colors >= 16 ? 16 : colors >= 8 ? 8 : 0;
    // Plain xterm describes 8 colours, but every terminal that answers to the
    // name has the bright sixteen.
    if (term == "xterm" && palette_.colors == 8 && !setaf_.empty()) {
        palette_.colors = 16;
        aixterm_bright_ = true;
    }
    palette_.blink = !blink_.empty();

    for (int c = 0; c < 256; ++c) {
        const char32_t g = cp437_glyph(uint8_t(c));
        // A glyph the locale would draw wider (or not at all) would shift the row.
        const bool narrow = utf8 && ::wcwidth(wchar_t(g)) == 1;
        glyphs_[c] = cp437_display(uint8_t(c), narrow);
    }
    styles_.clear();
    style_sgr_.clear();
    attr_ids_.fill(UNKNOWN);
    invalidate();
    return true;
}

std::string Screen::enter() {
    invalidate();
    cursor_visible_ = -1;
    cursor_block_ = -1;
    return smcup_ + extras_on_;
}

std::string Screen::leave_sequence() const {
    std::string out = extras_off_ + terminfo::format(sgr0_);
    out += terminfo::format(se_) + terminfo::format(cnorm_);
    // Without an alternate screen the form would stay; clear it for what follows.
    out += rmcup_.empty() ? terminfo::format(clear_) : terminfo::format(rmcup_);
    return out;
}

std::string Screen::leave() {
    cursor_visible_ = -1;
    cursor_block_ = -1;
    invalidate();
    return leave_sequence();
}

std::string Screen::colour(bool foreground, int n) const {
    if (n >= 8 && aixterm_bright_)
        return "\x1b[" + std::to_string((foreground ? 90 : 100) + n - 8) + "m";
    const std::string& ansi = foreground ? setaf_ : setab_;
    if (!ansi.empty()) return terminfo::format(ansi, n);
    // setf and setb count in the PC's own order (blue 1, red 4).
    return terminfo::format(foreground ? setf_ : setb_, ansi_colour(n));
}

std::string Screen::sgr(const Style& s) const {
    std::string out = terminfo::format(sgr0_);
    if (s.bold) out += terminfo::format(bold_);
    if (s.blink) out += terminfo::format(blink_);
    if (s.underline) out += terminfo::format(smul_);
    if (s.reverse) out += terminfo::format(rev_);
    if (s.underline && underline_drops_colour_) return out;
    if (s.fg >= 0) out += colour(true, s.fg);
    if (s.bg >= 0) out += colour(false, s.bg);
    return out;
}

uint16_t Screen::style_id(const Style& s) {
    for (size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == s) return uint16_t(i);
    styles_.push_back(s);
    style_sgr_.push_back(sgr(s));
    return uint16_t(styles_.size() - 1);
}

void Screen::move(int row, int col, std::string& out) {
    if (row == cur_row_ && col == cur_col_) return;
    out += terminfo::format(cup_, row, col);
    cur_row_ = row;
    cur_col_ = col;
}

void Screen::show_cursor(const pc::Machine& m, std::string& out) {
    const bool visible =
        !m.cursor_hidden() && m.cursor_row() < pc::TEXT_ROWS && m.cursor_col() < m.columns();
    if (!visible) {
        if (cursor_visible_ != 0) out += terminfo::format(civis_);
        cursor_visible_ = 0;
        return;
    }
    move(m.cursor_row(), m.cursor_col(), out);
    const int lines = m.video_mode() == 7 ? MDA_CELL_LINES : CGA_CELL_LINES;
    const int start = m.cursor_start() & 0x1F, end = m.cursor_end() & 0x1F;
    const int block = (start > end || (end - start + 1) * 2 >= lines) ? 1 : 0;
    if (cursor_visible_ != 1) out += terminfo::format(cnorm_);
    if (!ss_.empty() && (block != cursor_block_ || cursor_visible_ != 1))
        out += terminfo::format(ss_, block ? SHAPE_BLINKING_BLOCK : SHAPE_BLINKING_UNDERLINE);
    cursor_visible_ = 1;
    cursor_block_ = block;
}

void Screen::frame(const pc::Machine& m, int rows, int cols, std::string& out) {
    const int pc_cols = m.columns();
    const bool mda = m.video_mode() == 7;
    if (rows < pc::TEXT_ROWS || cols < pc_cols) {
        if (notice_ && valid_ && rows == rows_ && cols == cols_) return;
        out += terminfo::format(sgr0_) + terminfo::format(clear_);
        cur_row_ = cur_col_ = -1;
        cur_style_ = UNKNOWN;
        // The notice, wrapped at word boundaries to the terminal's width.
        const std::string text = size_notice(pc_cols);
        size_t at = 0;
        for (int row = 0; row < rows && at < text.size() && cols > 0; ++row) {
            size_t len = std::min(text.size() - at, size_t(cols));
            if (at + len < text.size()) {
                const size_t space = text.rfind(' ', at + len);
                if (space != std::string::npos && space > at) len = space - at;
            }
            move(row, 0, out);
            out += text.substr(at, len);
            cur_row_ = cur_col_ = -1;
            at += len;
            while (at < text.size() && text[at] == ' ') ++at;
        }
        if (cursor_visible_ != 0) out += terminfo::format(civis_);
        cursor_visible_ = 0;
        notice_ = true;
        valid_ = true;
        rows_ = rows;
        cols_ = cols;
        return;
    }
    if (notice_ || !valid_ || rows != rows_ || cols != cols_) {
        out += terminfo::format(sgr0_) + terminfo::format(clear_);
        shadow_.assign(size_t(rows) * size_t(cols), Cell{});
        cur_row_ = cur_col_ = -1;
        cur_style_ = UNKNOWN;
        rows_ = rows;
        cols_ = cols;
        notice_ = false;
        valid_ = true;
    }
    const uint16_t border = style_id(border_style(m.border(), mda, palette_));
    const uint8_t* page = m.page();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (last_cell_scrolls_ && r == rows - 1 && c == cols - 1) continue;
            Cell want{BLANK, border};
            if (r < pc::TEXT_ROWS && c < pc_cols) {
                const uint8_t* cell = page + (size_t(r) * pc_cols + c) * 2;
                uint16_t& id = attr_ids_[cell[1] + (mda ? 256 : 0)];
                if (id == UNKNOWN) id = style_id(cell_style(cell[1], mda, palette_));
                want.style = id;
                want.glyph = styles_[id].hidden ? BLANK : cell[0];
            }
            Cell& have = shadow_[size_t(r) * cols + c];
            if (have == want) continue;
            move(r, c, out);
            if (cur_style_ != want.style) {
                out += style_sgr_[want.style];
                cur_style_ = want.style;
            }
            out += want.glyph == BLANK ? std::string(" ") : glyphs_[want.glyph];
            have = want;
            cur_col_ = c + 1 < cols ? c + 1 : -1;  // past the last column: where is unknown
            if (cur_col_ < 0) cur_row_ = -1;
        }
    }
    show_cursor(m, out);
}

}  // namespace terminal
