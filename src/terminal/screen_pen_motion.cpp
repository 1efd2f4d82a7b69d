// The bytes of a screen update that are not glyphs: pen changes that send
// only what changes, joined into one SGR sequence, and the cheapest cursor
// motion the terminal's capabilities allow, or the cells on the way rewritten
// when that is cheaper still.
#include <optional>
#include <string_view>

#include "terminal/screen.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {

// Motions repeated one cell at a time are tried only up to this length.
constexpr size_t REPEAT_LIMIT = 12;

// True when s is one CSI sequence with numeric parameters; its final byte and
// parameters are returned.
bool plain_csi(std::string_view s, char& final, std::string_view& params) {
    if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[') return false;
    final = s.back();
    if (!((final >= 'A' && final <= 'Z') || (final >= 'a' && final <= 'z'))) return false;
    params = s.substr(2, s.size() - 3);
    for (char c : params)
        if (!((c >= '0' && c <= '9') || c == ';')) return false;
    return true;
}

// Attribute changes in a row become one SGR sequence: their parameters apply
// in order either way.
void add_sgr(std::string& out, const std::string& seq) {
    if (seq.empty()) return;
    char last_final = 0, final = 0;
    std::string_view last, params;
    const size_t esc = out.rfind('\x1b');
    if (esc != std::string::npos &&
        plain_csi(std::string_view(out).substr(esc), last_final, last) && last_final == 'm' &&
        plain_csi(seq, final, params) && final == 'm') {
        // An empty parameter list is a reset: it is kept as 0 in the list.
        std::string joined = "\x1b[";
        joined += last.empty() ? std::string_view("0") : last;
        joined += ';';
        joined += params.empty() ? std::string_view("0") : params;
        joined += 'm';
        out.replace(esc, std::string::npos, joined);
        return;
    }
    out += seq;
}

// Cursor motions take 1 for a missing parameter: "\e[1C" is "\e[C" and
// "\e[5;1H" is "\e[5H".
std::string shorten(std::string s) {
    char final = 0;
    std::string_view params;
    if (!plain_csi(s, final, params) ||
        std::string_view("ABCDGHdf").find(final) == std::string::npos)
        return s;
    std::string p(params);
    for (;;) {
        if (p == "1")
            p.clear();
        else if (p.size() > 2 && p.compare(p.size() - 2, 2, ";1") == 0)
            p.resize(p.size() - 2);
        else
            break;
    }
    return "\x1b[" + p + final;
}

std::string param(const std::string& cap, int n) {
    return cap.empty() ? std::string() : shorten(terminfo::format(cap, n));
}

std::string repeat(const std::string& s, int n) {
    if (s.empty() || s.size() * size_t(n) > REPEAT_LIMIT) return {};
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The shortest of the motions offered; none when none was possible.
struct Shortest {
    std::optional<std::string> best;
    void offer(std::string s) {
        if (!s.empty() && (!best || s.size() < best->size())) best = std::move(s);
    }
};

}  // namespace

std::string Screen::pen_change(const Style& to) const {
    auto attributes = [&](std::string& out, const Style& from) {
        if (to.bold && !from.bold) add_sgr(out, bold_);
        if (to.blink && !from.blink) add_sgr(out, blink_);
        if (to.underline && !from.underline) add_sgr(out, smul_);
        if (to.reverse && !from.reverse) add_sgr(out, rev_);
    };
    std::string full = sgr0_;
    attributes(full, Style{});
    if (to.fg >= 0) add_sgr(full, fg_[size_t(to.fg)]);
    if (to.bg >= 0) add_sgr(full, bg_[size_t(to.bg)]);
    if (!pen_known_) return full;
    // Only the reset turns an attribute or a colour off.
    const Style& from = pen_;
    if ((from.bold && !to.bold) || (from.blink && !to.blink) || (from.underline && !to.underline) ||
        (from.reverse && !to.reverse) || (from.fg >= 0 && to.fg < 0) || (from.bg >= 0 && to.bg < 0))
        return full;
    std::string part;
    attributes(part, from);
    if (to.fg != from.fg) add_sgr(part, fg_[size_t(to.fg)]);
    if (to.bg != from.bg) add_sgr(part, bg_[size_t(to.bg)]);
    return part.size() <= full.size() ? part : full;
}

void Screen::set_pen(Style s, std::string& out) {
    if (pen_known_ && s == pen_) return;
    out += pen_change(s);
    pen_ = s;
    pen_id_ = style_id(s);
    pen_known_ = true;
}

std::string Screen::motion(int row, int col) const {
    Shortest all;
    all.offer(shorten(terminfo::format(cup_, row, col)));
    if (row == 0 && col == 0) all.offer(home_);
    if (cur_row_ < 0) return *all.best;
    // Up or down, keeping the column.
    auto vertical = [&]() -> std::optional<std::string> {
        if (row == cur_row_) return std::string();
        Shortest v;
        const int n = row > cur_row_ ? row - cur_row_ : cur_row_ - row;
        if (row > cur_row_) {
            v.offer(param(cud_, n));
            v.offer(repeat(cud1_, n));
        } else {
            v.offer(param(cuu_, n));
            v.offer(repeat(cuu1_, n));
        }
        v.offer(param(vpa_, row));
        return v.best;
    };
    // Right or left, keeping the row.
    auto horizontal = [&]() -> std::optional<std::string> {
        if (col == cur_col_) return std::string();
        Shortest h;
        // Waiting to wrap, only a column address is sure to land where meant.
        if (cur_col_ < cols_ && col > cur_col_) {
            h.offer(param(cuf_, col - cur_col_));
            h.offer(repeat(cuf1_, col - cur_col_));
        } else if (cur_col_ < cols_) {
            h.offer(param(cub_, cur_col_ - col));
            h.offer(repeat(cub1_, cur_col_ - col));
        }
        h.offer(param(hpa_, col));
        return h.best;
    };
    // The column first: from a cursor waiting to wrap it must come first.
    const auto h = horizontal(), v = vertical();
    if (h && v) all.offer(*h + *v);
    return *all.best;
}

void Screen::reach(int row, int col, bool write, std::string& out) {
    if (cur_row_ == row && cur_col_ == col) return;
    const std::string move = motion(row, col);
    // Where writing glyphs from the cursor on would start on this row: a
    // cursor waiting to wrap puts the next one at the start of the next row.
    int start = -1;
    if (cur_row_ == row && cur_col_ >= 0 && cur_col_ < col) start = cur_col_;
    if (write && cur_row_ >= 0 && cur_row_ + 1 == row && cur_col_ == cols_) start = 0;
    if (write && start >= 0) {
        size_t cost = 0;
        int k = start;
        for (; k < col && cost < move.size(); ++k) {
            const Want& w = want_[size_t(row) * size_t(cols_) + size_t(k)];
            if (!drawable(w)) break;
            cost += w.cell.glyph == BLANK ? 1 : glyphs_[w.cell.glyph].size();
        }
        if (k == col && cost < move.size()) {
            // Unchanged cells the pen draws as they are: writing them again is cheaper.
            for (k = start; k < col; ++k) {
                const size_t at = size_t(row) * size_t(cols_) + size_t(k);
                out += want_[at].cell.glyph == BLANK ? std::string(" ")
                                                     : glyphs_[want_[at].cell.glyph];
                shadow_[at] = Cell{want_[at].cell.glyph, pen_id_};
                after_write(row, k);
            }
            return;
        }
    }
    if (!msgr_ && pen_known_ && (pen_.bold || pen_.blink || pen_.underline || pen_.reverse)) {
        // Moving with attributes on is not safe here: turn them off first.
        Style plain = pen_;
        plain.bold = plain.blink = plain.underline = plain.reverse = false;
        set_pen(plain, out);
    }
    out += move;
    cur_row_ = row;
    cur_col_ = col;
}

}  // namespace terminal
