// What the console window shows of the PC: the cells of the PC's screen (in
// a small window without the blank rows and columns the shared fold leaves
// out), the border's colour around them, and the cursor; or the size notice
// when the window cannot hold the screen. Plain data, built from the PC
// alone, and the spans of cells that differ from one frame to the next, so
// that only those are written.
#pragma once

#include <string>
#include <vector>

#include "pc/pc.h"
#include "wincon/cells.h"

namespace wincon {

struct Frame {
    int rows = 0, cols = 0;
    std::vector<ConsoleCell> cells;  // rows x cols, row by row
    bool notice = false;
    // The smallest window that shows the screen as it stands, which the
    // notice names.
    int needed_rows = pc::TEXT_ROWS, needed_cols = pc::TEXT_COLUMNS;
    int cursor_row = -1, cursor_col = -1;  // in the window; -1 when none shows
    CursorLook cursor{false, 1};

    const ConsoleCell& at(int row, int col) const {
        return cells[size_t(row) * size_t(cols) + size_t(col)];
    }
};

Frame compose_frame(const pc::Machine& m, int rows, int cols);

// What the size notice calls the window (host/size_notice.h).
constexpr const char* NOTICE_WINDOW = "console window";

// Cells of one row from first to last (inclusive) that must be written.
struct Span {
    int row, first, last;
    bool operator==(const Span&) const = default;
};

// What differs between the frame the window shows and the next one: in each
// row the stretch from the first to the last cell that changed; every cell
// when the sizes differ.
std::vector<Span> changed_spans(const Frame& shown, const Frame& next);

}  // namespace wincon
