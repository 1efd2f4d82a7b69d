// Which of the PC's 25 rows a console window too short for them shows: blank
// rows fold away, never the one the cursor is on.
#pragma once

#include <vector>

#include "wincon/cells.h"

namespace wincon {

// A row shows nothing but one background colour.
bool blank_row(const ConsoleCell* cells, int count);

// The PC rows (from 0) a window of `rows` rows shows, top to bottom: every
// row when it has room; otherwise without as many blank rows as it lacks,
// taken from the bottom up and never cursor_row (-1 when no cursor shows).
// Empty when too few rows can fold: the window shows the size notice.
std::vector<int> shown_rows(const std::vector<bool>& blank, int cursor_row, int rows);

}  // namespace wincon
