// Which cells of the PC's screen a host window smaller than it shows. Blank
// rows fold away from the bottom up, as many as the window lacks, so that row
// 25 (the status line) stays on the window's last row. Blank columns fold away
// at the left and right edges of rows 1-24, and row 25 gives up blank cells in
// its middle, so that its messages stay at the window's left and its lock
// indicators at its right edge. Where that cannot be done, the host shows its
// size notice instead. Pure: the host says how each cell looks.
#pragma once

#include <array>
#include <cstdint>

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
    bool operator==(const RowFold&) const = default;
};

// The row fold alone, for a window of rows x cols showing a PC screen of
// pc_cols columns, none of them folded: blank[r] tells whether PC row r has
// nothing on it (one look, no glyph) and cursor_row is the PC row the visible
// cursor stands on (-1 when none shows).
RowFold fold_rows(int rows, int cols, int pc_cols, const std::array<bool, pc::TEXT_ROWS>& blank,
                  int cursor_row);

// How each cell of the PC's screen looks to the host: for a cell that shows
// nothing but its background, a number for that look (cells that look alike
// have the same number); SHOWS_GLYPH for a cell that shows a glyph.
constexpr uint16_t SHOWS_GLYPH = 0xFFFF;
struct CellLooks {
    int cols = pc::TEXT_COLUMNS;  // the PC's columns of the moment (40 or 80)
    std::array<uint16_t, size_t(pc::TEXT_ROWS) * size_t(pc::TEXT_COLUMNS)> look{};
    uint16_t& at(int row, int col) { return look[size_t(row) * size_t(cols) + size_t(col)]; }
    uint16_t at(int row, int col) const { return look[size_t(row) * size_t(cols) + size_t(col)]; }
    // The row has nothing on it: one look, no glyph.
    bool blank_row(int row) const;
};

// The columns a window shows. Rows 1-24 show the PC's columns from first on,
// shown of them, on the window's columns from its first; row 25 shows its
// first status_left cells on the window's left and its last status_right on
// the window's right edge. A window as wide as the PC or wider folds none.
struct ColumnFold {
    int first = 0;
    int shown = pc::TEXT_COLUMNS;
    int status_left = pc::TEXT_COLUMNS;
    int status_right = 0;
    int window_cols = pc::TEXT_COLUMNS;  // the window's width these are for
    int pc_cols = pc::TEXT_COLUMNS;
    // The window's column of a PC cell, -1 when it is left out.
    int window_col(int pc_row, int pc_col) const;
    // The PC column a window's column shows on a PC row's, -1 for none (the border).
    int pc_col(int pc_row, int window_col) const;
    bool operator==(const ColumnFold&) const = default;
};

// The whole fold: what a window of rows x cols shows of the screen looks
// describes, with the visible cursor on PC row cursor_row and column
// cursor_col (-1 when none shows), which always stays in view.
struct Fold {
    bool notice = false;
    // The smallest window that shows the screen as it stands: what the notice names.
    int needed_rows = pc::TEXT_ROWS;
    int needed_cols = pc::TEXT_COLUMNS;
    RowFold rows;
    ColumnFold columns;
    bool operator==(const Fold&) const = default;
};
Fold fold_screen(int rows, int cols, const CellLooks& looks, int cursor_row, int cursor_col);

}  // namespace host
