// The fold: which PC rows a short window shows and which columns a narrow one
// shows, and when the notice shows instead.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/row_fold.h"

namespace {

// The settings form leaves these rows (from 0) blank: eleven of them.
const std::set<int> FORM_BLANK = {1, 3, 4, 6, 8, 10, 12, 17, 19, 22, 23};

// Rows not in the set stay false through the empty initialiser. Each entry must be from 0 to 24,
// as nothing checks the index.
std::array<bool, pc::TEXT_ROWS> blank_rows(const std::set<int>& rows) {
    std::array<bool, pc::TEXT_ROWS> b{};
    for (int r : rows) b[size_t(r)] = true;
    return b;
}

struct Case {
    const char* what;
    int rows, cols;
    std::set<int> blank;
    // From 0, like the blank rows. -1 matches no row, so the cursor then keeps no blank row from
    // folding.
    int cursor_row;
    std::set<int> folded;  // the rows left out; ignored with the notice
    bool notice;
    // What is left of 25 once each row that may fold has folded: 25 - 11 = 14 for the form, and 15
    // when the cursor holds one of the blank rows.
    int needed_rows;
};

TEST(RowFold, BlankRowsFoldFromTheBottomUpAsManyAsTheWindowLacks) {
    std::set<int> all_but_25;
    for (int r = 0; r < 24; ++r) all_but_25.insert(r);
    std::set<int> every_row = all_but_25;
    every_row.insert(24);
    // A window of n rows lacks 25 - n, taken from the lowest blank row upwards: 20 rows lack five,
    // so 23, 22, 19, 17 and 12 go. With the cursor on 22, a 23-row window skips that row and takes
    // 23 and 19.
    const Case cases[] = {
        {"25 rows: nothing folds", 25, 80, FORM_BLANK, 5, {}, false, 14},
        {"more rows: nothing folds", 40, 132, FORM_BLANK, 5, {}, false, 14},
        {"24 rows: the lowest blank row", 24, 80, FORM_BLANK, 5, {23}, false, 14},
        {"tmux's 23-row pane: the two lowest", 23, 80, FORM_BLANK, 5, {22, 23}, false, 14},
        {"20 rows", 20, 80, FORM_BLANK, 5, {12, 17, 19, 22, 23}, false, 14},
        {"14 rows: all eleven", 14, 80, FORM_BLANK, 5, FORM_BLANK, false, 14},
        {"13 rows: the notice, naming 14", 13, 80, FORM_BLANK, 5, {}, true, 14},
        {"the cursor's blank row never folds", 23, 80, FORM_BLANK, 22, {19, 23}, false, 15},
        {"one row short of it with the cursor there", 14, 80, FORM_BLANK, 22, {}, true, 15},
        {"too narrow: the notice, whatever the rows", 25, 79, FORM_BLANK, 5, {}, true, 14},
        {"40 columns of a 40-column mode fit", 25, 40, FORM_BLANK, 5, {}, false, 14},
        {"row 25 never folds, blank or not", 1, 80, every_row, -1, all_but_25, false, 1},
        {"no blank row: 25 needed", 24, 80, {}, -1, {}, true, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The PC's width comes from the case's label, so rewording "40-column" there would run
        // that case at 80 columns and bring up the notice.
        const int pc_cols = std::string(c.what).find("40-column") != std::string::npos ? 40 : 80;
        const host::RowFold f =
            host::fold_rows(c.rows, c.cols, pc_cols, blank_rows(c.blank), c.cursor_row);
        EXPECT_EQ(f.notice, c.notice);
        EXPECT_EQ(f.needed_rows, c.needed_rows);
        EXPECT_EQ(f.needed_cols, pc_cols);
        // With the notice up, the row maps are left unchecked.
        if (c.notice) continue;
        std::set<int> folded;
        for (int r = 0; r < pc::TEXT_ROWS; ++r)
            if (f.folded[size_t(r)]) folded.insert(r);
        EXPECT_EQ(folded, c.folded);
        // The rows left show in order, row 25 on the window's last row (or the 25th).
        int next = 0;
        for (int r = 0; r < pc::TEXT_ROWS; ++r) {
            if (f.folded[size_t(r)]) {
                EXPECT_EQ(f.window_row[size_t(r)], -1) << "row " << r;
                continue;
            }
            EXPECT_EQ(f.window_row[size_t(r)], next++) << "row " << r;
        }
        // Counted from 0: a 20-row window has it on 19, a 40-row one still on 24.
        EXPECT_EQ(f.window_row[24], std::min(c.rows, pc::TEXT_ROWS) - 1);
    }
}

// --- the whole fold: rows and columns ------------------------------------------------

constexpr uint16_t PLAIN = 0;  // the look of a blank on the screen's background
constexpr uint16_t BAR = 1;    // a blank of another colour
const uint16_t G = host::SHOWS_GLYPH;

// A screen of plain blanks with glyphs (or other looks) put on it.
struct Screen {
    host::CellLooks looks;
    explicit Screen(int cols = 80) {
        looks.cols = cols;
        looks.look.fill(PLAIN);
    }
    Screen& put(int row, int first, int last, uint16_t look = G) {
        for (int c = first; c <= last; ++c) looks.at(row, c) = look;
        return *this;
    }
};

// The settings form's look: the rows of FORM_BLANK blank, the others holding nothing
// outside columns 6 to 66 (from 0, 5 to 65); row 25 blank.
Screen form() {
    Screen s;
    s.put(0, 30, 44).put(2, 19, 56).put(5, 8, 26).put(7, 11, 32).put(9, 10, 33).put(11, 5, 34);
    s.put(13, 5, 54).put(14, 17, 65).put(15, 17, 62).put(16, 5, 54).put(18, 8, 34);
    s.put(20, 26, 48).put(21, 26, 41);
    return s;
}

// The PC column each window column of a PC row shows, -1 for the border.
std::vector<int> columns_of(const host::Fold& f, int pc_row) {
    std::vector<int> cols;
    for (int c = 0; c < f.columns.window_cols; ++c) cols.push_back(f.columns.pc_col(pc_row, c));
    return cols;
}
std::vector<int> run(int first, int last) {
    std::vector<int> v;
    for (int c = first; c <= last; ++c) v.push_back(c);
    return v;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ColumnFold, BlankColumnsFoldAtTheEdgesAndRowTwentyFiveInItsMiddle) {
    struct Case {
        const char* what;
        std::function<Screen()> screen;
        int rows, cols, cursor_row, cursor_col;
        bool notice;
        int needed_cols;
        std::vector<int> body;    // the PC columns rows 1-24 show, window column by column
        std::vector<int> status;  // those row 25 shows
    };
    const Case cases[] = {
        {"kitty's 71 x 20: the form whole, its right margin less 9", form, 20, 71, 5, 26, false, 61,
         run(0, 70), run(0, 34) + run(44, 79)},
        {"65 columns: what is left of the margins is even", form, 25, 65, 5, 26, false, 61,
         run(3, 67), run(0, 31) + run(47, 79)},
        {"61 columns: no margin left", form, 25, 61, 5, 26, false, 61, run(5, 65),
         run(0, 29) + run(49, 79)},
        {"60 columns: the notice, naming 61", form, 25, 60, 5, 26, true, 61, {}, {}},
        {"80 columns and more: nothing folds", form, 25, 90, 5, 26, false, 61,
         run(0, 79) + std::vector<int>(10, -1), run(0, 79) + std::vector<int>(10, -1)},
        {"the copy notice: its right margin goes",
         [] { return Screen().put(0, 0, 56).put(3, 0, 24); }, 25, 57, 3, 25, false, 57, run(0, 56),
         run(0, 27) + run(51, 79)},
        {"the cursor's column stays in view, blank or not",
         [] { return form().put(24, 0, 79, PLAIN); }, 25, 66, 10, 70, false, 66, run(5, 70),
         run(0, 32) + run(47, 79)},
        {"so on the left", form, 25, 64, 10, 2, false, 64, run(2, 65), run(0, 31) + run(48, 79)},
        {"a blank of another colour is something", [] { return form().put(7, 70, 70, BAR); }, 25,
         66, 5, 26, false, 66, run(5, 70), run(0, 32) + run(47, 79)},
        {"row 25: its message on the left, its indicators at the right edge",
         [] { return form().put(24, 0, 49).put(24, 65, 70).put(24, 75, 76); }, 25, 71, 5, 26, false,
         65, run(0, 70), run(0, 49) + run(59, 79)},
        {"row 25 too full for the window: the notice names its width",
         [] { return form().put(24, 0, 60).put(24, 65, 70).put(24, 75, 76); },
         25,
         71,
         5,
         26,
         true,
         76,
         {},
         {}},
        {"a blank stretch at row 25's end goes where no other will do",
         [] { return form().put(24, 0, 60).put(24, 65, 70); }, 25, 71, 5, 26, false, 71, run(0, 70),
         run(0, 70)},
        {"row 25's blanks of two colours are two stretches",
         [] { return form().put(24, 0, 29).put(24, 30, 39, BAR).put(24, 45, 79); },
         25,
         69,
         5,
         26,
         true,
         70,
         {},
         {}},
        {"the cursor on row 25 stays in view", form, 25, 71, 24, 40, false, 61, run(0, 70),
         run(0, 30) + run(40, 79)},
        {"40 columns of a 40-column mode fold to 30", [] { return Screen(40).put(0, 5, 34); }, 25,
         30, -1, -1, false, 30, run(5, 34), run(0, 14) + run(25, 39)},
        {"a screen with nothing on it shows from its left", [] { return Screen(); }, 3, 10, -1, -1,
         false, 0, run(0, 9), run(0, 4) + run(75, 79)},
        {"short and narrow: rows and columns fold", form, 14, 61, 5, 26, false, 61, run(5, 65),
         run(0, 29) + run(49, 79)},
        {"a row short of that: the notice", form, 13, 61, 5, 26, true, 61, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Screen s = c.screen();
        const host::Fold f = host::fold_screen(c.rows, c.cols, s.looks, c.cursor_row, c.cursor_col);
        EXPECT_EQ(f.notice, c.notice);
        EXPECT_EQ(f.needed_cols, c.needed_cols);
        if (c.notice) continue;
        EXPECT_EQ(columns_of(f, 5), c.body);
        EXPECT_EQ(columns_of(f, 24), c.status);
        if (c.cursor_row >= 0) {
            EXPECT_EQ(
                f.columns.pc_col(c.cursor_row, f.columns.window_col(c.cursor_row, c.cursor_col)),
                c.cursor_col);
        }
    }
}

// On any screen: what does not show of it is blank, and never the cursor's cell; row 25
// keeps its left part on the window's left and its right part against the right edge;
// the size named is the least that shows it.
TEST(ColumnFold, WhatIsLeftOutIsBlankOnAnyScreen) {
    std::mt19937 rng(25);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 3000; ++round) {
        Screen s(pick(4) == 0 ? 40 : 80);
        const int pc_cols = s.looks.cols;
        // A block of text somewhere in rows 1-24, a message and an indicator on row 25.
        const int left = pick(pc_cols), right = left + pick(pc_cols - left);
        for (int r = 0; r < 24; ++r)
            if (pick(3) == 0) s.put(r, left + pick(right - left + 1), right);
        if (pick(2)) s.put(24, 0, pick(pc_cols / 2));
        if (pick(2)) s.put(24, pc_cols - 1 - pick(14), pc_cols - 1 - pick(2), pick(3) ? G : BAR);
        if (pick(4) == 0) s.put(pick(24), pick(pc_cols), pick(pc_cols), BAR);
        const bool cursor = pick(3) != 0;
        const int cursor_row = cursor ? pick(25) : -1, cursor_col = cursor ? pick(pc_cols) : -1;
        const int rows = 1 + pick(30), cols = 1 + pick(pc_cols + 10);
        SCOPED_TRACE("round " + std::to_string(round));
        const host::Fold f = host::fold_screen(rows, cols, s.looks, cursor_row, cursor_col);
        const host::Fold least =
            host::fold_screen(25, f.needed_cols, s.looks, cursor_row, cursor_col);
        ASSERT_FALSE(least.notice);
        if (f.needed_cols > 0) {
            ASSERT_TRUE(
                host::fold_screen(25, f.needed_cols - 1, s.looks, cursor_row, cursor_col).notice);
        }
        ASSERT_EQ(f.notice, rows < f.needed_rows || cols < f.needed_cols);
        if (f.notice) continue;
        const host::ColumnFold& k = f.columns;
        for (int r = 0; r < 25; ++r) {
            if (f.rows.folded[size_t(r)]) continue;
            int last = -1;
            std::set<uint16_t> gone;
            for (int c = 0; c < pc_cols; ++c) {
                const int at = k.window_col(r, c);
                if (at >= 0) {
                    ASSERT_GT(at, last);  // in order
                    ASSERT_EQ(k.pc_col(r, at), c);
                    last = at;
                    continue;
                }
                ASSERT_NE(s.looks.at(r, c), G) << "row " << r << ", column " << c;
                ASSERT_FALSE(r == cursor_row && c == cursor_col);
                gone.insert(s.looks.at(r, c));
            }
            ASSERT_LE(gone.size(), 1u);  // a stretch of one look
            if (r == 24) {
                ASSERT_EQ(k.status_left + k.status_right, std::min(cols, pc_cols));
                for (int c = pc_cols - k.status_right; c < pc_cols; ++c)
                    ASSERT_EQ(k.window_col(r, c), std::min(cols, pc_cols) - (pc_cols - c));
            }
        }
        // A column left out of rows 1-24 is left out of all of them: it is blank in all.
        for (int c = 0; c < pc_cols; ++c) {
            if (k.window_col(0, c) >= 0) continue;
            for (int r = 1; r < 24; ++r) ASSERT_EQ(s.looks.at(r, c), s.looks.at(0, c));
        }
    }
}

}  // namespace
