// The fold: the blank rows a short window leaves out, lowest first; the blank
// columns a narrow one leaves out at the edges of rows 1-24 and in the middle
// of row 25; and the size a window needs for the screen as it stands.
#include "host/row_fold.h"

#include <algorithm>
#include <cstdlib>

namespace host {

namespace {

constexpr int STATUS_ROW = pc::TEXT_ROWS - 1;

// A column of rows 1-24 with nothing on it: one look, no glyph.
bool blank_column(const CellLooks& l, int col) {
    const uint16_t look = l.at(0, col);
    if (look == SHOWS_GLYPH) return false;
    for (int r = 1; r < STATUS_ROW; ++r)
        if (l.at(r, col) != look) return false;
    return true;
}

// The blank columns at the left and right edges of rows 1-24, short of the
// cursor's column. A screen blank all over has them all on the left.
struct Margins {
    int left = 0, right = 0;
};
Margins margins(const CellLooks& l, int cursor_row, int cursor_col) {
    const int n = l.cols;
    const int keep = cursor_row >= 0 && cursor_row < STATUS_ROW ? cursor_col : -1;
    Margins m;
    while (m.left < n && m.left != keep && blank_column(l, m.left)) ++m.left;
    while (n - 1 - m.right > m.left && n - 1 - m.right != keep && blank_column(l, n - 1 - m.right))
        ++m.right;
    return m;
}

// Row 25's cells from `from` on, count of them, may be left out: one look, no
// glyph, and not the cursor's.
bool status_cut(const CellLooks& l, int from, int count, int keep) {
    const uint16_t look = l.at(STATUS_ROW, from);
    if (look == SHOWS_GLYPH || (keep >= from && keep < from + count)) return false;
    for (int c = from + 1; c < from + count; ++c)
        if (l.at(STATUS_ROW, c) != look) return false;
    return true;
}

// The most cells row 25 can give up in one stretch.
int status_slack(const CellLooks& l, int keep) {
    int best = 0, run = 0;
    for (int c = 0; c < l.cols; ++c) {
        const bool extends = run > 0 && l.at(STATUS_ROW, c) == l.at(STATUS_ROW, c - 1);
        if (l.at(STATUS_ROW, c) == SHOWS_GLYPH || c == keep)
            run = 0;
        else
            run = extends ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

}  // namespace

int RowFold::folded_count() const {
    int n = 0;
    for (bool f : folded) n += f ? 1 : 0;
    return n;
}

RowFold fold_rows(int rows, int cols, int pc_cols, const std::array<bool, pc::TEXT_ROWS>& blank,
                  int cursor_row) {
    RowFold f;
    f.needed_cols = pc_cols;
    // Row 25 never folds: it stays on the window's last row. Nor does the
    // cursor's row, or any row with something on it.
    std::array<bool, pc::TEXT_ROWS> foldable{};
    int can_fold = 0;
    for (int r = 0; r < pc::TEXT_ROWS - 1; ++r) {
        foldable[size_t(r)] = blank[size_t(r)] && r != cursor_row;
        can_fold += foldable[size_t(r)] ? 1 : 0;
    }
    f.needed_rows = pc::TEXT_ROWS - can_fold;
    if (cols < pc_cols || rows < f.needed_rows) {
        f.notice = true;
        f.window_row.fill(-1);
        return f;
    }
    int lacking = rows >= pc::TEXT_ROWS ? 0 : pc::TEXT_ROWS - rows;
    for (int r = pc::TEXT_ROWS - 2; r >= 0 && lacking > 0; --r) {
        if (!foldable[size_t(r)]) continue;
        f.folded[size_t(r)] = true;
        --lacking;
    }
    int at = 0;
    for (int r = 0; r < pc::TEXT_ROWS; ++r)
        f.window_row[size_t(r)] = f.folded[size_t(r)] ? -1 : at++;
    return f;
}

bool CellLooks::blank_row(int row) const {
    const uint16_t first = at(row, 0);
    if (first == SHOWS_GLYPH) return false;
    for (int c = 1; c < cols; ++c)
        if (at(row, c) != first) return false;
    return true;
}

int ColumnFold::window_col(int pc_row, int col) const {
    if (col < 0 || col >= pc_cols) return -1;
    if (pc_row == STATUS_ROW) {
        if (col < status_left) return col;
        return col >= pc_cols - status_right ? window_cols - (pc_cols - col) : -1;
    }
    return col >= first && col < first + shown ? col - first : -1;
}

int ColumnFold::pc_col(int pc_row, int col) const {
    if (col < 0 || col >= window_cols) return -1;
    if (pc_row == STATUS_ROW) {
        if (col < status_left) return col;
        return col >= window_cols - status_right ? pc_cols - (window_cols - col) : -1;
    }
    return col < shown ? first + col : -1;
}

Fold fold_screen(int rows, int cols, const CellLooks& looks, int cursor_row, int cursor_col) {
    const int pc_cols = looks.cols;
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (cursor_col < 0 || cursor_col >= pc_cols) cursor_row = cursor_col = -1;
    std::array<bool, pc::TEXT_ROWS> blank{};
    for (int r = 0; r < STATUS_ROW; ++r) blank[size_t(r)] = looks.blank_row(r);
    Fold f;
    f.rows = fold_rows(rows, pc_cols, pc_cols, blank, cursor_row);
    const int status_keep = cursor_row == STATUS_ROW ? cursor_col : -1;
    const Margins m = margins(looks, cursor_row, cursor_col);
    f.needed_rows = f.rows.needed_rows;
    f.needed_cols =
        std::max(pc_cols - m.left - m.right, pc_cols - status_slack(looks, status_keep));
    f.rows.needed_cols = f.needed_cols;
    f.notice = f.rows.notice || cols < f.needed_cols;
    ColumnFold& c = f.columns;
    c.window_cols = cols;
    c.pc_cols = pc_cols;
    c.shown = c.status_left = pc_cols;
    if (f.notice || cols >= pc_cols) return f;

    // Rows 1-24: as many blank columns as the window lacks, from both edges,
    // so that what is left of the two margins is as even as can be.
    const int lacking = pc_cols - cols;
    c.shown = cols;
    if (m.left < pc_cols) {
        const int rest = m.left + m.right - lacking;
        const int left =
            std::clamp(rest / 2, std::max(0, m.left - lacking), std::min(m.left, rest));
        c.first = m.left - left;
    }
    // Row 25: the stretch nearest its middle that can be left out.
    int best = -1;
    for (int x = 0; x + lacking <= pc_cols; ++x) {
        if (!status_cut(looks, x, lacking, status_keep)) continue;
        if (best < 0 ||
            std::abs(2 * x + lacking - pc_cols) < std::abs(2 * best + lacking - pc_cols))
            best = x;
    }
    c.status_left = best;
    c.status_right = pc_cols - best - lacking;
    return f;
}

}  // namespace host
