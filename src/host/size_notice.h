// The notice a host shows in a window too small for the PC's screen: the size
// that shows the screen as it stands, and what keys do meanwhile, wrapped at
// word boundaries in the longest form that fits. Pure text work.
#pragma once

#include <string>
#include <vector>

namespace host {

// The whole notice for a window (what the host calls it: "terminal",
// "console window") that needs at least needed_cols x needed_rows.
std::string size_notice(const char* window, int needed_cols, int needed_rows);

// Its lines for a window of rows x cols: the longest form whose words all fit
// the width and whose lines fit the rows; the last form cut to what fits.
std::vector<std::string> notice_lines(const char* window, int needed_cols, int needed_rows,
                                      int rows, int cols);

}  // namespace host
