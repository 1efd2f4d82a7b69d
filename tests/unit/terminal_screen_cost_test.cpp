// What screen updates cost: only the cells that changed, the cheapest pen
// changes and cursor motions, checked in a real terminal emulator.
#include "terminal_screen_fixture.h"

using namespace screen_test;

namespace {

TEST_F(ScreenTest, OnlyChangedCellsAreWritten) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 0; c < 80; ++c) put(3, c, 'x', 0x1E);
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_EQ(frame(), "");  // nothing changed, nothing written
    put(3, 40, 'Y', 0x1E);
    put(24, 79, '!', 0x4F);
    const int before = t.glyphs_written;
    t.feed(frame());
    EXPECT_EQ(t.glyphs_written - before, 2);
    EXPECT_EQ(t.ch(3, 40), U'Y');
    EXPECT_EQ(t.ch(24, 79), U'!');
    EXPECT_EQ(t.look(24, 79).fg, 15);
    EXPECT_EQ(t.look(24, 79).bg, 1);
    EXPECT_EQ(t.ch(3, 41), U'x');
}

// A blank is not written again when its new attribute looks the same on it.
TEST_F(ScreenTest, BlanksThatLookAlikeAreNotRewritten) {
    struct Case {
        const char* term;
        uint8_t from, to;
        bool same;  // the blank looks the same in both
    };
    const Case cases[] = {
        {"xterm-256color", 0x07, 0x00, true},   // text colour only
        {"xterm-256color", 0x17, 0x1E, true},   // on blue
        {"xterm-256color", 0x07, 0x87, false},  // the blink bit: a bright background
        {"xterm-256color", 0x07, 0x70, false}, {"xterm", 0x4F, 0x41, true},
        {"linux", 0x07, 0x0F, true},   // bold text, not seen on a blank
        {"linux", 0x07, 0x87, false},  // blinking: a console may brighten it
        {"vt100", 0x07, 0x0F, true},   // bold
        {"vt100", 0x07, 0x01, false},  // underlined
        {"vt100", 0x07, 0x70, false},  // reversed
        {"screen-256color", 0x02, 0x05, true},
    };
    for (const Case& c : cases) {
        if (!use(c.term)) continue;
        for (int col = 0; col < 80; ++col) put(12, col, ' ', c.from);
        Terminal t(25, 80);
        t.feed(frame());
        for (int col = 0; col < 80; ++col) put(12, col, col % 2 ? 0x00 : 0xFF, c.to);
        const std::string out = frame();
        t.feed(out);
        EXPECT_EQ(out.empty(), c.same)
            << c.term << " " << std::hex << int(c.from) << " to " << int(c.to);
        EXPECT_EQ(compare(t, 25, 80), "") << c.term;
    }
}

// After the clear, the blanks in the background the terminal cleared to are
// drawn already; a terminal that clears to its own background gets them all.
TEST_F(ScreenTest, ClearingFillsTheCommonBackground) {
    for (const char* term : TERMINALS) {
        if (!use(term) || screen_.palette().colors == 0) continue;
        hide_cursor();  // a blank under the cursor is drawn in its own text colour
        for (int i = 0; i < 25 * 80; ++i) put(i / 80, i % 80, i % 3 ? ' ' : 0x00, 0x1F);
        put(5, 5, 'X', 0x1F);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(compare(t, 25, 80), "") << term;
        const bool fills = terminfo::flag("bce");
        // Where the last cell would scroll, it is left out or drawn by insertion (the cell
        // before it written twice).
        int glyphs = 25 * 80;
        if (terminfo::flag("am") && !terminfo::flag("xenl")) glyphs += skips_last_cell() ? -1 : 1;
        EXPECT_EQ(t.glyphs_written, fills ? 1 : glyphs) << term;
    }
}

// Only the colour that changes is sent, the reset only when something must
// be turned off, and a blank takes the pen as it is when that shows it right.
TEST_F(ScreenTest, PenChangesSendOnlyWhatChanges) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    Terminal t(25, 80);
    t.feed(frame());
    hide_cursor();
    put(2, 0, 'A', 0x1F);
    put(2, 1, 'B', 0x1E);  // yellow on blue: the text colour only
    put(2, 2, ' ', 0x70);  // a blank on grey: the background only
    put(2, 3, 'C', 0x7E);  // yellow on grey: nothing more
    const std::string out = frame();
    t.feed(out);
    EXPECT_EQ(compare(t, 25, 80), "");
    const std::string yellow = terminfo::format(terminfo::text("setaf"), 11);
    const std::string grey = terminfo::format(terminfo::text("setab"), 7);
    EXPECT_NE(out.find("A" + yellow + "B" + grey + " C"), std::string::npos) << out;
    // Nothing had to be turned off: no reset.
    EXPECT_FALSE(has_reset(out)) << out;

    // On eight colours, bold must be turned off by the reset.
    if (!use("xterm-color")) return;
    Terminal e(25, 80);
    e.feed(frame());
    put(2, 0, 'A', 0x1F);
    put(2, 1, 'B', 0x17);
    const std::string off = frame();
    e.feed(off);
    EXPECT_EQ(compare(e, 25, 80), "");
    EXPECT_FALSE(e.look(2, 1).bold);
    EXPECT_TRUE(has_reset(off)) << off;
}

// Unchanged cells between two changes are written again when that is cheaper
// than a cursor motion over them.
TEST_F(ScreenTest, ShortGapsAreRewrittenLongOnesJumped) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    hide_cursor();
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t i = 0; i < text.size(); ++i) put(6, int(i), uint8_t(text[i]), 0x07);
    Terminal t(25, 80);
    t.feed(frame());
    put(6, 2, 'c', 0x07);
    put(6, 5, 'f', 0x07);   // two cells between: rewritten
    put(6, 20, 'u', 0x07);  // fourteen between: jumped
    const std::string out = frame();
    t.feed(out);
    EXPECT_EQ(compare(t, 25, 80), "");
    EXPECT_NE(out.find("cDEf"), std::string::npos) << out;
    EXPECT_EQ(t.glyphs_written, int(text.size()) + 5) << out;  // c, D, E, f, u
}

// The cursor takes the shortest way the capabilities offer, and gets there.
TEST_F(ScreenTest, CursorMotionsAreShorterThanAddressing) {
    struct Move {
        const char* what;
        int row, col;  // from (12, 40)
    };
    const Move moves[] = {
        {"down one", 13, 40},      {"up one", 11, 40},        {"right one", 12, 41},
        {"left one", 12, 39},      {"left three", 12, 37},    {"start of the row", 12, 0},
        {"next row start", 13, 0}, {"same row, far", 12, 75}, {"same column, far", 2, 40},
    };
    for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt220"}) {
        if (!use(term)) continue;
        // Text everywhere: a blank the cursor lands on may need drawing in its own colour.
        for (int i = 0; i < 25 * 80; ++i) put(i / 80, i % 80, '.', 0x07);
        for (const Move& mv : moves) {
            Terminal t(25, 80);
            cursor(12, 40);
            screen_.invalidate();
            t.feed(frame());
            cursor(mv.row, mv.col);
            const std::string out = frame();
            t.feed(out);
            const std::string address = terminfo::format(terminfo::text("cup"), mv.row, mv.col);
            EXPECT_LT(out.size(), address.size()) << term << ", " << mv.what;
            EXPECT_EQ(t.cursor().row, mv.row) << term << ", " << mv.what;
            EXPECT_EQ(t.cursor().col, mv.col) << term << ", " << mv.what;
        }
    }
}

// Past the last column the next glyph wraps to the next row by itself.
TEST_F(ScreenTest, TextAcrossARowEndNeedsNoMotion) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    hide_cursor();
    Terminal t(25, 80);
    t.feed(frame());
    for (int c = 76; c < 80; ++c) put(9, c, 'a', 0x07);
    for (int c = 0; c < 4; ++c) put(10, c, 'b', 0x07);
    const std::string out = frame();
    t.feed(out);
    EXPECT_EQ(compare(t, 25, 80), "");
    EXPECT_NE(out.find("aaaabbbb"), std::string::npos) << out;
    // A cursor that waits to wrap shows at the row's end: it must still be moved.
    put(11, 79, 'c', 0x07);
    cursor(12, 0);
    pc::Regs r;
    r.ah = 0x01;  // an underline cursor, shown
    r.ch = 0x06;
    r.cl = 0x07;
    m_.int10(r);
    t.feed(frame());
    EXPECT_EQ(compare(t, 25, 80), "");
}

}  // namespace
