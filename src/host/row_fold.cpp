// The row fold: the blank rows a short window leaves out, lowest first, and
// the size a window needs for the screen as it stands.
#include "host/row_fold.h"

namespace host {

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

}  // namespace host
