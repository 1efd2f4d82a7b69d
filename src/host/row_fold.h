// Which rows of the PC's 25 a host window of fewer rows shows: blank rows fold
// away from the bottom up, as many as the window lacks, so that row 25 (the
// status line) stays on the window's last row; where that cannot be done, the
// host shows its size notice instead. Pure: the host says which rows are blank.
#pragma once

#include <array>

#include "pc/pc.h"

namespace host {

struct RowFold {
    // The window cannot show the screen: the size notice shows instead.
    bool notice = false;
    // The smallest window that shows this screen: the PC's columns, and its 25
    // rows less every row that could fold away.
    int needed_rows = pc::TEXT_ROWS;
    int needed_cols = pc::TEXT_COLUMNS;
    // Per PC row: left out of the window.
    std::array<bool, pc::TEXT_ROWS> folded{};
    // Per PC row: the window's row it shows on, -1 when folded (or the notice).
    std::array<int, pc::TEXT_ROWS> window_row{};
    int folded_count() const;
};

// The fold for a window of rows x cols showing a PC screen of pc_cols columns,
// blank[r] telling whether PC row r has nothing on it (one look, no glyph) and
// cursor_row the PC row the visible cursor stands on (-1 when none shows).
RowFold fold_rows(int rows, int cols, int pc_cols, const std::array<bool, pc::TEXT_ROWS>& blank,
                  int cursor_row);

}  // namespace host
