// The notice a terminal too small for the PC's screen shows instead: the size
// that shows the screen as it stands, and what keys do meanwhile, in the
// longest form that fits.
#include <algorithm>
#include <string>
#include <vector>

#include "terminal/screen.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {

std::string size_text(int columns, int rows, const char* between) {
    return std::to_string(columns) + between + std::to_string(rows);
}

std::string needs(int columns, int rows) {
    return "bvqconfg needs a terminal of at least " + size_text(columns, rows, " x ") + ".";
}

}  // namespace

std::string size_notice(int columns, int rows) {
    return needs(columns, rows) + " Esc or Ctrl+C quits, saving nothing; other keys are ignored.";
}

namespace {

std::vector<std::string> wrap_words(const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && width > 0) {
        size_t len = std::min(text.size() - at, size_t(width));
        if (at + len < text.size()) {
            const size_t space = text.rfind(' ', at + len);
            if (space != std::string::npos && space > at) len = space - at;
        }
        lines.push_back(text.substr(at, len));
        at += len;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return lines;
}

// Prefers the longest form whose words all fit the width and whose lines fit
// the rows; the last form is cut to what the terminal can hold.
std::vector<std::string> fitted_notice(int columns, int pc_rows, int rows, int width) {
    const std::string size = size_text(columns, pc_rows, " x ");
    const std::string forms[] = {size_notice(columns, pc_rows),
                                 needs(columns, pc_rows) + " Esc quits.", "needs at least " + size,
                                 size, size_text(columns, pc_rows, "x")};
    auto longest_word = [](const std::string& text) {
        size_t longest = 0, run = 0;
        for (char c : text) {
            run = c == ' ' ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    };
    std::vector<std::string> lines;
    for (const std::string& text : forms) {
        lines = wrap_words(text, width);
        if (int(lines.size()) <= rows && longest_word(text) <= size_t(std::max(width, 0))) break;
    }
    if (int(lines.size()) > rows) lines.resize(size_t(std::max(rows, 0)));
    return lines;
}

}  // namespace

void Screen::draw_notice(int pc_cols, int pc_rows, int rows, int cols, std::string& out) {
    if (notice_ && valid_ && rows == rows_ && cols == cols_ && notice_columns_ == pc_cols &&
        notice_rows_ == pc_rows)
        return;
    pen_known_ = false;
    set_pen(Style{}, out);
    out += terminfo::format(clear_);
    cur_row_ = cur_col_ = -1;
    // The notice, wrapped at word boundaries; where the sentence does not
    // fit, a shorter form, so that the size needed always shows if it can.
    const std::vector<std::string> lines = fitted_notice(pc_cols, pc_rows, rows, cols);
    for (size_t row = 0; row < lines.size(); ++row) {
        out += terminfo::format(cup_, int(row), 0);
        out += lines[row];
    }
    if (cursor_visible_ != 0) out += terminfo::format(civis_);
    cursor_visible_ = 0;
    notice_ = true;
    notice_columns_ = pc_cols;
    notice_rows_ = pc_rows;
    valid_ = true;
    rows_ = rows;
    cols_ = cols;
}

}  // namespace terminal
