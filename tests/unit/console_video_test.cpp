// Direct video access over the software PC: the cell address rule, counts of
// zero, what each routine moves, and the modes.
#include <cstring>

#include "console/console.h"
#include "support/pc_fixture.h"

using namespace console;
using support::attr_at;
using support::char_at;
using support::row_text;

namespace {

// Writes through the console routines and reads the cells back through the machine, or the other
// way about by way of a buffer. Underneath lies one address rule: row and column make a single
// linear position, so a column beyond the row's width runs on into later rows. The count of
// dropped accesses shows whether a routine strayed outside the page, which the cells alone would
// not tell.
class VideoTest : public support::PcTest {};

TEST_F(VideoTest, ColumnPastTheRowContinuesOnTheNextRows) {
    struct Case {
        int col;
        int row1, col1, row2, col2;
    } cases[] = {
        {81, 2, 1, 2, 2},        // one row on
        {80, 1, 80, 2, 1},       // across the row end
        {1711, 22, 31, 22, 32},  // a linear position of the settings form
        {1999, 25, 79, 25, 80},
    };
    for (const Case& c : cases) {
        // Blanks the screen, so letters of an earlier case can't pass for this one's.
        pc::machine().reset(&host);
        put_text(1, int16_t(c.col), "ab");
        EXPECT_EQ(char_at(c.row1, c.col1), 'a') << c.col;
        EXPECT_EQ(char_at(c.row2, c.col2), 'b') << c.col;
        EXPECT_EQ(pc::machine().dropped_accesses(), 0u) << c.col;
    }
}

TEST_F(VideoTest, RowAndLinearColumnAddressTheSameCell) {
    for (int p : {1, 80, 81, 427, 1467, 2000}) {
        // One character and the zero that get_text puts after it.
        char buf[2];
        // The inverse of the linear rule: p = 427 gives 426 / 80 = 5 and 426 % 80 = 26, so row 6,
        // column 27.
        put_char(int16_t((p - 1) / 80 + 1), int16_t((p - 1) % 80 + 1), 'Q');
        get_text(1, int16_t(p), buf, 1);
        EXPECT_EQ(buf[0], 'Q') << p;
        // Now the other direction: written by linear position, read by row and column.
        put_char(1, int16_t(p), 'R');
        EXPECT_EQ(char_at((p - 1) / 80 + 1, (p - 1) % 80 + 1), 'R') << p;
    }
}

TEST_F(VideoTest, CountsOfZeroAndEmptyTexts) {
    put_attr_text(3, 5, 0x4E, "xy");
    const std::string before = row_text(3) + support::row_attrs(3);

    char text[4] = {'?', '?', '?', '?'};
    get_text(3, 5, text, 0);
    // A count of zero still stores the closing zero, so the buffer needs room for one byte even
    // then.
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], '?');

    uint8_t raw[4] = {9, 9, 9, 9};
    save_cells(3, 5, raw, 0);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 9);

    // The buffer now starts with 0, 9, which differs from the 'x' and 0x4E on screen, so even one
    // restored cell would show in the comparison below.
    restore_cells(3, 5, raw, 0);
    fill_attr(3, 5, 0x70, 0);
    put_text(3, 5, "");
    put_attr_text(3, 5, 0x70, "");
    EXPECT_EQ(row_text(3) + support::row_attrs(3), before);
}

TEST_F(VideoTest, EachRoutineMovesOnlyWhatItSays) {
    put_attr_text(2, 1, 0x1E, "abc");
    EXPECT_EQ(row_text(2).substr(0, 3), "abc");
    EXPECT_EQ(attr_at(2, 3), 0x1E);

    put_text(2, 2, "XY");  // characters only
    EXPECT_EQ(row_text(2).substr(0, 3), "aXY");
    EXPECT_EQ(attr_at(2, 2), 0x1E);

    put_char(2, 1, 'z');
    EXPECT_EQ(char_at(2, 1), 'z');
    EXPECT_EQ(attr_at(2, 1), 0x1E);

    fill_attr(2, 2, 0x70, 2);  // attributes only
    EXPECT_EQ(row_text(2).substr(0, 3), "zXY");
    EXPECT_EQ(attr_at(2, 1), 0x1E);
    EXPECT_EQ(attr_at(2, 2), 0x70);
    EXPECT_EQ(attr_at(2, 3), 0x70);
    // The count is in cells: two from column 2 end at column 3, and column 4 keeps the default
    // attribute.
    EXPECT_EQ(attr_at(2, 4), 0x07);

    char text[5];
    // Four characters and the closing zero fill the five bytes exactly.
    get_text(2, 1, text, 4);
    EXPECT_STREQ(text, "zXY ");

    uint8_t raw[7];
    // Here the count is in bytes, not cells: 6 bytes are three cells of character and attribute,
    // and the closing zero goes into the seventh.
    save_cells(2, 1, raw, 6);
    const uint8_t want[7] = {'z', 0x1E, 'X', 0x70, 'Y', 0x70, 0};
    EXPECT_EQ(std::memcmp(raw, want, 7), 0);
}

TEST_F(VideoTest, StatusRowSavedAndRestoredExactly) {
    put_attr_text(25, 1, 0x0C, "Protected Position");
    put_attr_text(25, 66, 0x07, "INSERT");
    put_attr_text(24, 80, 0x5A, "!");  // neighbours must stay as they are
    put_attr_text(1, 1, 0x2B, "#");
    // 80 cells of two bytes, and one byte for the closing zero.
    uint8_t saved[161];
    // A filler other than zero, so that the zero found at the end must have come from save_cells.
    std::memset(saved, 0xEE, sizeof saved);
    save_cells(25, 1, saved, 160);
    EXPECT_EQ(saved[160], 0);
    const std::string row = row_text(25) + support::row_attrs(25);

    put_attr_text(25, 1, 0x4F, std::string(80, '*').c_str());
    restore_cells(25, 1, saved, 160);
    EXPECT_EQ(row_text(25) + support::row_attrs(25), row);
    // The cell just before row 25, which a restore starting too early would hit.
    EXPECT_EQ(char_at(24, 80), '!');
    EXPECT_EQ(char_at(1, 1), '#');
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
}

TEST_F(VideoTest, ModeSevenUsesTheMonochromeSegment) {
    pc::machine().set_video_mode(7);
    EXPECT_EQ(screen_columns(), 80);
    put_attr_text(1, 1, 0x70, "mono");
    EXPECT_EQ(row_text(1).substr(0, 4), "mono");
    EXPECT_EQ(attr_at(1, 1), 0x70);
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);

    pc::machine().set_video_mode(3);  // the colour page never saw it
    EXPECT_EQ(row_text(1).substr(0, 4), "    ");
}

TEST_F(VideoTest, FortyColumnModesHaveFortyCellRows) {
    for (uint8_t mode : {0, 1}) {
        pc::machine().reset(&host);
        pc::machine().set_video_mode(mode);
        EXPECT_EQ(screen_columns(), 40);
        put_text(2, 1, "r2");
        // Written after "r2", so it replaces the 'r' and leaves "w2".
        put_text(1, 41, "w");  // column 41 of row 1 is row 2, column 1
        EXPECT_EQ(row_text(2).substr(0, 2), "w2");
        // Past the 1000 cells of the page nothing is written.
        put_text(25, 40, "xy");
        // 'x' takes cell 1000, the last one; 'y' would be cell 1001 and is the single dropped
        // access. The reset at the top of the loop starts the count afresh for each mode.
        EXPECT_EQ(char_at(25, 40), 'x');
        EXPECT_EQ(pc::machine().dropped_accesses(), 1u);
    }
}

TEST_F(VideoTest, ScreenColumnsFollowTheMode) {
    const struct {
        uint8_t mode;
        int columns;
    } cases[] = {{0, 40}, {1, 40}, {2, 80}, {3, 80}, {7, 80}};
    for (auto c : cases) {
        // The machine is not reset between modes, so a width remembered from the first call would
        // fail at the step from mode 1 to mode 2.
        pc::machine().set_video_mode(c.mode);
        EXPECT_EQ(screen_columns(), c.columns) << int(c.mode);
    }
}

}  // namespace
