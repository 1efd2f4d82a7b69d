// What a console window shows of the PC: its cells and cursor, the border
// around them, blank rows folded away in a short window as the shared fold
// has it, the size notice naming the size that works, and the spans an update
// writes.
#include <gtest/gtest.h>

#include <string>

#include "host/size_notice.h"
#include "support/pc_fixture.h"
#include "wincon/frame.h"

using namespace wincon;

namespace {

class WinconFrame : public support::PcTest {
protected:
    // Text at a row (from 0) of the PC's screen in attribute attr.
    void put(int row, const std::string& text, uint8_t attr = 0x07, int col = 0) {
        pc::Machine& m = pc::machine();
        for (size_t i = 0; i < text.size(); ++i) {
            const uint16_t at = uint16_t((row * m.columns() + col + int(i)) * 2);
            m.poke(m.segment(), at, uint8_t(text[i]));
            m.poke(m.segment(), uint16_t(at + 1), attr);
        }
    }
    // Every PC row holds its number, so that the rows a frame shows can be told;
    // a blank row reads as -1.
    void number_rows() {
        for (int r = 0; r < pc::TEXT_ROWS; ++r) put(r, "row " + std::to_string(r));
    }
    void cursor_to(int row, int col) {
        pc::Regs r;
        r.ah = 0x02;
        r.dh = uint8_t(row);
        r.dl = uint8_t(col);
        pc::machine().int10(r);
    }
    void cursor_shape(uint8_t start, uint8_t end) {
        pc::Regs r;
        r.ah = 0x01;
        r.ch = start;
        r.cl = end;
        pc::machine().int10(r);
    }
    static std::string row_text(const Frame& f, int row) {
        std::string s;
        for (int c = 0; c < f.cols; ++c) s += char(f.at(row, c).ch);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // The PC rows a frame shows, by the numbers number_rows() wrote.
    static std::vector<int> rows_shown(const Frame& f) {
        std::vector<int> rows;
        for (int r = 0; r < f.rows; ++r) {
            const std::string t = row_text(f, r);
            rows.push_back(t.rfind("row ", 0) == 0 ? std::stoi(t.substr(4)) : -1);
        }
        return rows;
    }
};

TEST_F(WinconFrame, FullWindowShowsEveryCellAndTheCursor) {
    put(0, "\x01 title", 0x1F);
    put(24, "status", 0x70, 74);
    cursor_to(5, 10);
    cursor_shape(6, 7);
    const Frame f = compose_frame(pc::machine(), 25, 80);
    ASSERT_FALSE(f.notice);
    ASSERT_EQ(f.cells.size(), size_t(80 * 25));
    EXPECT_EQ(f.at(0, 0), (ConsoleCell{u'\u263A', 0x1F}));
    EXPECT_EQ(f.at(0, 2), (ConsoleCell{u't', 0x1F}));
    EXPECT_EQ(f.at(24, 79), (ConsoleCell{u's', 0x70}));
    EXPECT_EQ(f.at(12, 40), (ConsoleCell{u' ', 0x07}));
    EXPECT_EQ(f.cursor_row, 5);
    EXPECT_EQ(f.cursor_col, 10);
    EXPECT_EQ(f.cursor, (CursorLook{true, 25}));
}

TEST_F(WinconFrame, LargerWindowHasTheBorderAroundTheScreen) {
    put(24, "end", 0x07, 77);
    pc::Regs r;
    r.ah = 0x0B;
    r.bl = 0x01;
    pc::machine().int10(r);
    const Frame f = compose_frame(pc::machine(), 30, 100);
    ASSERT_FALSE(f.notice);
    EXPECT_EQ(f.at(24, 79).ch, u'd');
    EXPECT_EQ(f.at(24, 80), (ConsoleCell{u' ', 0x10}));
    EXPECT_EQ(f.at(29, 0), (ConsoleCell{u' ', 0x10}));
    EXPECT_EQ(f.at(0, 99), (ConsoleCell{u' ', 0x10}));
}

TEST_F(WinconFrame, HiddenCursorShowsNone) {
    cursor_shape(0x20 | 6, 7);
    const Frame f = compose_frame(pc::machine(), 25, 80);
    EXPECT_EQ(f.cursor_row, -1);
    EXPECT_FALSE(f.cursor.visible);
}

TEST_F(WinconFrame, ShortWindowFoldsBlankRowsFromTheBottomUp) {
    number_rows();
    for (int r : {3, 20, 22, 23}) put(r, std::string(10, ' '));
    cursor_to(0, 0);
    EXPECT_EQ(rows_shown(compose_frame(pc::machine(), 24, 80)),
              (std::vector<int>{0,  1,  2,  -1, 4,  5,  6,  7,  8,  9,  10, 11,
                                12, 13, 14, 15, 16, 17, 18, 19, -1, 21, -1, 24}));
    const Frame two_short = compose_frame(pc::machine(), 23, 80);
    EXPECT_EQ(two_short.rows, 23);
    EXPECT_EQ(rows_shown(two_short)[20], -1);  // blank row 20 stays, 22 and 23 go
    EXPECT_EQ(rows_shown(two_short)[21], 21);
    EXPECT_EQ(rows_shown(two_short)[22], 24);
    // Four blank rows fold for a window four rows short; five are not there, and
    // the notice names the 21 rows that show the screen as it stands, and the six
    // columns its text takes.
    EXPECT_FALSE(compose_frame(pc::machine(), 21, 80).notice);
    const Frame notice = compose_frame(pc::machine(), 20, 80);
    ASSERT_TRUE(notice.notice);
    EXPECT_EQ(notice.needed_rows, 21);
    EXPECT_EQ(row_text(notice, 0).substr(0, 51),
              "bvqconfg needs a console window of at least 6 x 21.");
}

// Row 25 stays on the window's last row, blank or not: blank rows above it
// fold in its place.
TEST_F(WinconFrame, RowTwentyFiveStaysOnTheLastRowEvenBlank) {
    number_rows();
    for (int r : {20, 22, 23, 24}) put(r, std::string(10, ' '));
    cursor_to(0, 0);
    const Frame f = compose_frame(pc::machine(), 22, 80);
    ASSERT_FALSE(f.notice);
    const std::vector<int> shown = rows_shown(f);
    EXPECT_EQ(shown[19], 19);
    EXPECT_EQ(shown[20], 21);  // blank rows 20, 22 and 23 fold
    EXPECT_EQ(shown[21], -1);  // row 25, blank, on the last row
    EXPECT_EQ(f.needed_rows, 22);
    EXPECT_TRUE(compose_frame(pc::machine(), 21, 80).notice);
}

TEST_F(WinconFrame, TheCursorsRowNeverFolds) {
    number_rows();
    put(22, std::string(10, ' '));
    put(23, std::string(10, ' '));
    cursor_to(23, 4);
    const Frame f = compose_frame(pc::machine(), 24, 80);
    ASSERT_FALSE(f.notice);
    EXPECT_EQ(rows_shown(f)[22], -1);  // row 23, blank, stays: the cursor is on it
    EXPECT_EQ(f.cursor_row, 22);
    EXPECT_EQ(f.cursor_col, 4);
    // With the cursor hidden, its row folds like any other.
    cursor_shape(0x20 | 6, 7);
    EXPECT_EQ(rows_shown(compose_frame(pc::machine(), 23, 80))[22], 24);
}

TEST_F(WinconFrame, RowsOfTwoBackgroundsOrUnderlinesAreNotBlank) {
    number_rows();
    put(23, std::string(80, ' '), 0x07);
    put(23, "  ", 0x70, 30);  // a bar of light grey draws something
    cursor_to(0, 0);
    EXPECT_TRUE(compose_frame(pc::machine(), 24, 80).notice);
    put(23, "  ", 0x07, 30);
    EXPECT_FALSE(compose_frame(pc::machine(), 24, 80).notice);
    put(23, "xx", 0x00, 30);  // text in its background's colour does not show
    EXPECT_FALSE(compose_frame(pc::machine(), 24, 80).notice);
}

// A window narrower than the screen leaves out blank columns at the edges of rows 1-24
// and a blank stretch in row 25's middle, by the fold the terminal host has too: the
// form's rows whole in kitty's 71 columns, a message on the window's left and the
// indicators against its right edge, the cursor where its cell went.
TEST_F(WinconFrame, NarrowWindowFoldsBlankColumns) {
    put(0, "B V Q C O N F G", 0x0F, 30);
    put(13, "(lowest)    Level 0: Public", 0x07, 5);
    put(14, "\\ Security", 0x07, 56);
    put(18, "CATALOG ", 0x70, 26);
    put(24, "Protected Position", 0x0C);
    put(24, "INSERT", 0x07, 65);
    put(24, "NL", 0x07, 75);
    cursor_to(18, 29);
    const Frame f = compose_frame(pc::machine(), 20, 71);
    ASSERT_FALSE(f.notice);
    EXPECT_EQ(f.needed_cols, 61);
    EXPECT_EQ(row_text(f, 0), std::string(30, ' ') + "B V Q C O N F G");
    EXPECT_EQ(f.at(13, 5).ch, u'(');  // blank rows 20 to 24 folded, the rest in place
    EXPECT_EQ(f.at(14, 65).ch, u'y');
    EXPECT_EQ(f.at(18, 26), (ConsoleCell{u'C', 0x70}));
    EXPECT_EQ(f.cursor_row, 18);
    EXPECT_EQ(f.cursor_col, 29);
    const std::string status = row_text(f, 19);
    EXPECT_EQ(status.substr(0, 18), "Protected Position");
    EXPECT_EQ(status.substr(71 - 15), "INSERT    NL");
    EXPECT_EQ(f.at(19, 70).attributes, 0x07);
    // A column fewer than the form's: the notice names 61, and the five rows not blank.
    const Frame notice = compose_frame(pc::machine(), 20, 60);
    ASSERT_TRUE(notice.notice);
    EXPECT_EQ(row_text(notice, 0).substr(0, 51),
              "bvqconfg needs a console window of at least 61 x 5.");
}

TEST_F(WinconFrame, NarrowWindowShowsTheNoticeOfTheSizeThatWorks) {
    number_rows();
    for (int r : {3, 20, 22, 23}) put(r, std::string(10, ' '));
    put(1, std::string(80, '-'));  // a rule across the screen: no column can fold
    cursor_to(0, 0);
    const Frame f = compose_frame(pc::machine(), 25, 79);
    ASSERT_TRUE(f.notice);
    EXPECT_EQ(row_text(f, 0),
              "bvqconfg needs a console window of at least 80 x 21. Esc or Ctrl+C quits,");
    EXPECT_EQ(row_text(f, 1), "saving nothing; other keys are ignored.");
    EXPECT_EQ(row_text(f, 2), "");
    EXPECT_EQ(f.cursor_row, -1);
    EXPECT_FALSE(f.cursor.visible);
    EXPECT_EQ(f.at(0, 0).attributes, 0x07);
}

TEST_F(WinconFrame, FortyColumnModeNeedsFortyColumns) {
    pc::machine().set_video_mode(1);
    number_rows();
    put(24, std::string(10, ' '));
    put(1, std::string(40, '-'));
    cursor_to(0, 0);
    const Frame f = compose_frame(pc::machine(), 25, 40);
    ASSERT_FALSE(f.notice);
    EXPECT_EQ(row_text(f, 24), "");
    EXPECT_EQ(row_text(f, 23), "row 23");
    const Frame narrow = compose_frame(pc::machine(), 25, 39);
    ASSERT_TRUE(narrow.notice);
    EXPECT_EQ(row_text(narrow, 0), "bvqconfg needs a console window of at");
    EXPECT_EQ(row_text(narrow, 1), "least 40 x 25. Esc or Ctrl+C quits,");
}

TEST(WinconNotice, LongestFormThatFits) {
    using Lines = std::vector<std::string>;
    const struct {
        int rows, cols;
        Lines want;
    } cases[] = {
        {25,
         120,
         {"bvqconfg needs a console window of at least 80 x 14. Esc or Ctrl+C quits, saving "
          "nothing; other keys are ignored."}},
        {2,
         60,
         {"bvqconfg needs a console window of at least 80 x 14. Esc or",
          "Ctrl+C quits, saving nothing; other keys are ignored."}},
        {1, 70, {"bvqconfg needs a console window of at least 80 x 14. Esc quits."}},
        {3, 20, {"needs at least", "80 x 14"}},  // the size whole on one line
        {1, 30, {"needs at least 80 x 14"}},
        {1, 8, {"80 x 14"}},
        {1, 5, {"80x14"}},
        {1, 3, {"80x"}},
        {0, 80, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::notice_lines(NOTICE_WINDOW, 80, 14, c.rows, c.cols), c.want)
            << c.rows << " x " << c.cols;
}

TEST(WinconSpans, OnlyWhatChangedIsWritten) {
    Frame a;
    a.rows = 3;
    a.cols = 10;
    a.cells.assign(30, ConsoleCell{});
    Frame b = a;
    EXPECT_TRUE(changed_spans(a, b).empty());
    b.cells[1 * 10 + 2].ch = u'x';
    b.cells[1 * 10 + 7].attributes = 0x1F;
    b.cells[2 * 10 + 9].ch = u'y';
    EXPECT_EQ(changed_spans(a, b), (std::vector<Span>{{1, 2, 7}, {2, 9, 9}}));
    // A window of another size is written whole.
    Frame wider = a;
    wider.cols = 11;
    wider.cells.assign(33, ConsoleCell{});
    EXPECT_EQ(changed_spans(a, wider), (std::vector<Span>{{0, 0, 10}, {1, 0, 10}, {2, 0, 10}}));
    EXPECT_EQ(changed_spans(Frame{}, a).size(), 3u);
}

}  // namespace
