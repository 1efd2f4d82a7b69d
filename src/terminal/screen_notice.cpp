// The notice a terminal too small for the PC's screen shows instead, drawn
// over a cleared screen with the cursor hidden.
#include <string>
#include <vector>

#include "host/size_notice.h"
#include "terminal/screen.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {
constexpr const char* NOTICE_WINDOW = "terminal";
}  // namespace

std::string size_notice(int columns, int rows) {
    return host::size_notice(NOTICE_WINDOW, columns, rows);
}

void Screen::draw_notice(int needed_cols, int needed_rows, int rows, int cols, std::string& out) {
    if (notice_ && valid_ && rows == rows_ && cols == cols_ && notice_columns_ == needed_cols &&
        notice_rows_ == needed_rows)
        return;
    pen_known_ = false;
    set_pen(Style{}, out);
    out += terminfo::format(clear_);
    cur_row_ = cur_col_ = -1;
    // The notice, wrapped at word boundaries; where the sentence does not
    // fit, a shorter form, so that the size needed always shows if it can.
    const std::vector<std::string> lines =
        host::notice_lines(NOTICE_WINDOW, needed_cols, needed_rows, rows, cols);
    for (size_t row = 0; row < lines.size(); ++row) {
        out += terminfo::format(cup_, int(row), 0);
        out += lines[row];
    }
    if (cursor_visible_ != 0) out += terminfo::format(civis_);
    cursor_visible_ = 0;
    notice_ = true;
    notice_columns_ = needed_cols;
    notice_rows_ = needed_rows;
    valid_ = true;
    rows_ = rows;
    cols_ = cols;
}

}  // namespace terminal
