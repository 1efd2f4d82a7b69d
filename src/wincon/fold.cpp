// Folding the PC's screen into a short window: the rows the program leaves
// blank go first, the lowest first, so that what it drew keeps its order.
#include "wincon/fold.h"

#include <cstddef>

namespace wincon {

bool blank_row(const ConsoleCell* cells, int count) {
    for (int c = 0; c < count; ++c) {
        if (!blank_cell(cells[c])) return false;
        // Two backgrounds side by side draw a line of their own.
        if ((cells[c].attributes & 0xF0) != (cells[0].attributes & 0xF0)) return false;
    }
    return true;
}

std::vector<int> shown_rows(const std::vector<bool>& blank, int cursor_row, int rows) {
    const int total = int(blank.size());
    std::vector<bool> fold(blank.size(), false);
    int lacking = total - rows;
    for (int row = total - 1; row >= 0 && lacking > 0; --row) {
        if (blank[size_t(row)] && row != cursor_row) {
            fold[size_t(row)] = true;
            --lacking;
        }
    }
    if (lacking > 0) return {};
    std::vector<int> shown;
    for (int row = 0; row < total; ++row)
        if (!fold[size_t(row)]) shown.push_back(row);
    return shown;
}

}  // namespace wincon
