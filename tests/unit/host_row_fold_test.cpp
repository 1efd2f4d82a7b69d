// The row fold: which PC rows a short window shows, and when the notice shows instead.
#include <gtest/gtest.h>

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

}  // namespace
