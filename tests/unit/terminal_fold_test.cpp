// The screen in a terminal smaller than the PC's: blank rows and columns
// folded away, the size notice where they are too few, and the fold followed
// through changes, each frame fed into a real terminal emulator.
#include "terminal_screen_fixture.h"

using namespace screen_test;

namespace {

TEST_F(ScreenTest, SmallTerminalShowsTheNoticeThenTheFormAgain) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    put(10, 10, 'Q', 0x1F);
    // Text on every row but row 24 and 25, at both edges: one row can fold, so 80 x 24
    // shows it.
    for (int r = 0; r < 23; ++r) {
        put(r, 0, 'a', 0x07);
        put(r, 79, 'a', 0x07);
    }
    Terminal small(23, 80);
    small.feed(frame(23, 80));
    // The rows' words, one space between.
    auto words = [](const Terminal& t, int rows, int cols) {
        std::string text;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const char ch = char(t.ch(r, c));
                if (ch != ' ' || (!text.empty() && text.back() != ' ')) text += ch;
            }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::string text = words(small, 23, 80);
    EXPECT_EQ(text.substr(0, 47), "bvqconfg needs a terminal of at least 80 x 24. ");
    // It says what keys do meanwhile.
    EXPECT_NE(text.find("Esc or Ctrl+C quits, saving nothing; other keys are ignored."),
              std::string::npos)
        << text;
    EXPECT_NE(size_notice(80, 24).find("80 x 24"), std::string::npos);
    EXPECT_FALSE(small.cursor_visible);
    EXPECT_EQ(frame(23, 80), "");  // the notice is not written again
    // A narrow terminal gets the notice wrapped, the size whole.
    Terminal narrow(25, 20);
    narrow.feed(frame(25, 20));
    text = words(narrow, 25, 20);
    EXPECT_NE(text.find("bvqconfg needs a"), std::string::npos) << text;
    EXPECT_NE(text.find("80 x 24."), std::string::npos) << text;
    // A tiny one the size alone.
    Terminal tiny(2, 8);
    tiny.feed(frame(2, 8));
    EXPECT_EQ(words(tiny, 2, 8), "80 x 24");
    // Room again: the whole form comes back.
    Terminal big(25, 80);
    big.feed(frame());
    EXPECT_EQ(big.ch(10, 10), U'Q');
    EXPECT_EQ(big.look(10, 10).bg, 4);
    EXPECT_EQ(compare(big, 25, 80), "");
}

// The notice asks for the PC's columns of the moment: a change of mode while the terminal
// is small shows the new size.
TEST_F(ScreenTest, TheNoticeFollowsTheColumnCount) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 0; c < 80; ++c) put(0, c, 'x', 0x07);
    std::string out = frame(10, 30);
    EXPECT_NE(out.find("at least 80 x "), std::string::npos) << out;
    m_.set_video_mode(1);
    for (int c = 0; c < 40; ++c) put(0, c, 'x', 0x07);
    out = frame(10, 30);
    EXPECT_NE(out.find("at least 40 x "), std::string::npos) << out;
}

// A short terminal leaves out as many blank rows as it lacks, from the bottom up, and
// shows row 25 on its last row; a row that gets text comes back; never the cursor's row.
TEST_F(ScreenTest, ShortTerminalsFoldBlankRowsAway) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    // Text on rows 1 to 10 (from 0: 0 to 9) and on row 25; 14 blank rows between.
    for (int r = 0; r < 10; ++r) put(r, 0, uint8_t('a' + r), 0x07);
    put(24, 0, 'S', 0x0C);
    cursor(24, 3);
    struct Step {
        const char* what;
        std::function<void()> change;
        int rows;
        std::vector<int> folded;  // the PC rows left out; empty with rows < 25: the notice
    };
    const Step steps[] = {
        {"one short: row 24", [] {}, 24, {23}},
        {"tmux's 23 rows: rows 24 and 23", [] {}, 23, {22, 23}},
        {"twelve short", [] {}, 13, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {"text on row 20 brings it back",
         [&] { put(19, 5, 'X', 0x07); },
         13,
         {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23}},
        {"the cursor on row 12 keeps it",
         [&] { cursor(11, 0); },
         13,
         {10, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23}},
        {"the cursor hidden there",
         [&] { hide_cursor(); },
         13,
         {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23}},
        {"blanks in another colour are not blank",
         [&] { put(23, 5, ' ', 0x70); },
         13,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22}},
        {"a row more than can fold: the notice", [] {}, 12, {}},
        {"fewer short: the lowest", [] {}, 14, {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22}},
    };
    Terminal t(25, 80);
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        t.resize(st.rows, 80);
        screen_.invalidate();
        t.feed(frame(st.rows, 80));
        EXPECT_EQ(screen_.shows(m_, st.rows, 80), !st.folded.empty());
        if (st.folded.empty()) {
            EXPECT_EQ(t.ch(0, 0), U'b');  // "bvqconfg needs ..."
            EXPECT_FALSE(t.cursor_visible);
            continue;
        }
        std::vector<int> shown;
        for (int r = 0; r < pc::TEXT_ROWS; ++r)
            if (std::find(st.folded.begin(), st.folded.end(), r) == st.folded.end())
                shown.push_back(r);
        ASSERT_EQ(int(shown.size()), st.rows);
        for (int r = 0; r < st.rows; ++r)
            for (int c = 0; c < 80; ++c)
                ASSERT_EQ(t.look(r, c), expected(shown[size_t(r)], c))
                    << "row " << r << ", column " << c;
        if (!m_.cursor_hidden()) {
            const auto at = std::find(shown.begin(), shown.end(), int(m_.cursor_row()));
            EXPECT_EQ(t.cursor().row, int(at - shown.begin()));
            EXPECT_EQ(t.cursor().col, int(m_.cursor_col()));
        }
        // The next frame on the same terminal writes nothing.
        EXPECT_EQ(frame(st.rows, 80), "");
    }
}

// A narrow terminal leaves out blank columns at the edges of rows 1-24, and of row 25 a
// blank stretch in its middle; text that comes into a column left out, or a message on
// row 25, moves the fold, and the terminal shows the screen exactly after each change.
TEST_F(ScreenTest, NarrowTerminalsFoldBlankColumnsAway) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    // The form's extent: text from column 6 to 66 (from 0, 5 to 65) on rows 1-24.
    for (int r = 0; r < 24; r += 3) put(r, 5 + r, uint8_t('a' + r), 0x07);
    for (int c = 20; c <= 65; ++c) put(12, c, '=', 0x1E);
    put(24, 67, 'N', 0x07);
    put(24, 68, 'L', 0x07);
    cursor(12, 30);
    struct Step {
        const char* what;
        std::function<void()> change;
        int cols;
        int first;                    // rows 1-24: the PC column on the terminal's first
        int status_left, status_cut;  // row 25: its first columns shown, then a stretch left out
    };
    const Step steps[] = {
        {"kitty's 71 columns: 9 of the right margin", [] {}, 71, 0, 36, 9},
        {"65 columns: the margins even", [] {}, 65, 3, 33, 15},
        {"text in column 73 takes from the left margin", [&] { put(3, 72, 'X', 0x07); }, 71, 4, 36,
         9},
        {"a message on row 25 moves its stretch",
         [&] {
             for (int c = 0; c < 50; ++c) put(24, c, 'M', 0x0C);
         },
         71, 4, 50, 9},
        {"the cursor at the left edge keeps its column", [&] { cursor(7, 2); }, 71, 2, 50, 9},
        {"80 columns: nothing left out", [] {}, 80, 0, 80, 0},
    };
    Terminal t(25, 80);
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        t.resize(25, st.cols);
        screen_.invalidate();
        t.feed(frame(25, st.cols));
        ASSERT_TRUE(screen_.shows(m_, 25, st.cols));
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < st.cols; ++c) {
                int pc_col = r < 24 ? st.first + c : c;
                if (r == 24 && c >= st.status_left) pc_col += st.status_cut;
                ASSERT_EQ(t.look(r, c), expected(r, pc_col)) << "row " << r << ", column " << c;
            }
        EXPECT_EQ(t.cursor().row, int(m_.cursor_row()));
        EXPECT_EQ(t.cursor().col, int(m_.cursor_col()) - st.first);
        EXPECT_EQ(frame(25, st.cols), "");
    }
    // One column fewer than the least: the notice, naming that size (and the rows).
    const std::string out = frame(25, 70);
    EXPECT_NE(out.find("at least 71 x 10"), std::string::npos) << out;
}

// The screen as the fold leaves it follows the PC through changes without a resize: a
// frame that moves the fold draws every cell where it now belongs.
TEST_F(ScreenTest, AChangeThatMovesTheFoldRedrawsTheScreen) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 10; c < 60; ++c) put(5, c, uint8_t('A' + c % 26), 0x1F);
    cursor(5, 10);
    Terminal t(25, 60);
    t.feed(frame(25, 60));
    auto shows = [&](int first) {
        for (int c = 0; c < 60; ++c)
            if (t.look(5, c) != expected(5, first + c)) return false;
        return t.cursor().col == m_.cursor_col() - first;
    };
    EXPECT_TRUE(shows(5));  // five blank columns left on each side
    put(5, 65, '!', 0x0E);  // typed past the right edge: the margins share what is left
    t.feed(frame(25, 60));
    EXPECT_TRUE(shows(8));
    cursor(5, 40);
    t.feed(frame(25, 60));
    EXPECT_TRUE(shows(8));
    put(5, 65, ' ', 0x07);  // gone again
    t.feed(frame(25, 60));
    EXPECT_TRUE(shows(5));
    EXPECT_EQ(frame(25, 60), "");
}

}  // namespace
