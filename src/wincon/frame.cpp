// Building a frame from video memory, folded by the rule every host shares,
// and comparing two frames.
#include "wincon/frame.h"

#include <algorithm>
#include <array>

#include "host/row_fold.h"
#include "host/size_notice.h"

namespace wincon {

namespace {

constexpr uint16_t NOTICE_ATTRIBUTES = 0x07;

Frame notice_frame(const host::Fold& fold, int rows, int cols) {
    Frame f;
    f.rows = rows;
    f.cols = cols;
    f.notice = true;
    f.needed_rows = fold.needed_rows;
    f.needed_cols = fold.needed_cols;
    f.cells.assign(size_t(rows) * size_t(cols), ConsoleCell{u' ', NOTICE_ATTRIBUTES});
    const std::vector<std::string> lines =
        host::notice_lines(NOTICE_WINDOW, fold.needed_cols, fold.needed_rows, rows, cols);
    for (size_t r = 0; r < lines.size(); ++r)
        for (size_t c = 0; c < lines[r].size() && int(c) < cols; ++c)
            f.cells[r * size_t(cols) + c].ch = char16_t(uint8_t(lines[r][c]));
    return f;
}

}  // namespace

Frame compose_frame(const pc::Machine& m, int rows, int cols) {
    const int pc_cols = m.columns();
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    const bool mda = m.video_mode() == 7;
    const uint8_t* page = m.page();
    std::vector<ConsoleCell> screen(size_t(pc::TEXT_ROWS) * size_t(pc_cols));
    for (size_t i = 0; i < screen.size(); ++i)
        screen[i] = console_cell(page[i * 2], page[i * 2 + 1], mda);

    const bool cursor_on_screen =
        !m.cursor_hidden() && m.cursor_row() < pc::TEXT_ROWS && m.cursor_col() < pc_cols;
    // A blank cell looks like another where their backgrounds are the same.
    host::CellLooks looks;
    looks.cols = pc_cols;
    for (size_t i = 0; i < screen.size(); ++i)
        looks.look[i] =
            blank_cell(screen[i]) ? uint16_t(screen[i].attributes & 0xF0) : host::SHOWS_GLYPH;
    const host::Fold fold =
        host::fold_screen(rows, cols, looks, cursor_on_screen ? m.cursor_row() : -1,
                          cursor_on_screen ? m.cursor_col() : -1);
    if (fold.notice) return notice_frame(fold, rows, cols);

    Frame f;
    f.rows = rows;
    f.cols = cols;
    f.needed_rows = fold.needed_rows;
    f.needed_cols = fold.needed_cols;
    f.cells.assign(size_t(rows) * size_t(cols), border_cell(m.border(), mda));
    for (int r = 0; r < pc::TEXT_ROWS; ++r) {
        const int at = fold.rows.window_row[size_t(r)];
        if (at < 0) continue;
        const ConsoleCell* from = &screen[size_t(r) * size_t(pc_cols)];
        for (int c = 0; c < cols; ++c) {
            const int pc_col = fold.columns.pc_col(r, c);
            if (pc_col >= 0) f.cells[size_t(at) * size_t(cols) + size_t(c)] = from[pc_col];
        }
        if (cursor_on_screen && r == m.cursor_row()) {
            f.cursor_row = at;
            f.cursor_col = fold.columns.window_col(r, m.cursor_col());
        }
    }
    if (f.cursor_row >= 0)
        f.cursor = cursor_look(m.cursor_start(), m.cursor_end(), mda,
                               (m.shift_flags() & pc::SHIFT_INSERT) != 0);
    return f;
}

std::vector<Span> changed_spans(const Frame& shown, const Frame& next) {
    std::vector<Span> spans;
    const bool same_size = shown.rows == next.rows && shown.cols == next.cols;
    for (int r = 0; r < next.rows; ++r) {
        int first = -1, last = -1;
        for (int c = 0; c < next.cols; ++c) {
            // The size test comes first because `shown` may hold fewer cells than `next`, or none,
            // and must not be indexed then. Changes at columns 3 and 10 alone give one span 3 to
            // 10, rewriting the unchanged cells between.
            if (same_size && shown.at(r, c) == next.at(r, c)) continue;
            if (first < 0) first = c;
            last = c;
        }
        if (first >= 0) spans.push_back({r, first, last});
    }
    return spans;
}

}  // namespace wincon
