// The cursor as the PC has it: where it stands, its shape, and the colour the
// PC draws it in, given back to the terminal on the way out.
#include "terminal_screen_fixture.h"

using namespace screen_test;

namespace {

TEST_F(ScreenTest, CursorFollowsThePc) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    cursor(7, 12);
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_TRUE(t.cursor_visible);
    EXPECT_EQ(t.cursor().row, 7);
    EXPECT_EQ(t.cursor().col, 12);
    hide_cursor();
    t.feed(frame());
    EXPECT_FALSE(t.cursor_visible);
}

// A blank under the cursor has its own text colour, which many terminals draw the cursor
// in, never the one the pen kept from the text before it.
TEST_F(ScreenTest, TheCursorsBlankCellHasItsOwnTextColour) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    Terminal t(25, 80);
    t.feed(frame());
    put(5, 4, 'L', 0x0F);  // a bright white label, then a black-on-grey field of blanks
    for (int c = 5; c < 9; ++c) put(5, c, ' ', 0x70);
    for (int c : {5, 7, 8}) {
        SCOPED_TRACE("cursor in column " + std::to_string(c));
        cursor(5, c);
        t.feed(frame());
        EXPECT_EQ(t.text_colour(5, c), 0);
        EXPECT_EQ(compare(t, 25, 80), "");
        EXPECT_EQ(frame(), "");
    }
}

// Terminals that set the cursor's shape though their terminfo does not say so: known by
// the environment they set, never through a multiplexer.
TEST_F(ScreenTest, CursorShapeByWhatTheEnvironmentTells) {
    struct Case {
        const char* term;
        const char* var;
        bool shape;
    } const cases[] = {
        {"rxvt-unicode-256color", nullptr, true},       {"xterm-color", nullptr, false},
        {"rxvt-unicode-256color", "VTE_VERSION", true}, {"xterm-color", "KITTY_WINDOW_ID", true},
        {"screen-256color", "VTE_VERSION", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.var ? std::string(" with ") + c.var : ""));
        for (const char* var :
             {"VTE_VERSION", "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "TERM_PROGRAM"})
            unsetenv(var);
        if (c.var) setenv(c.var, "1", 1);
        const bool loaded = use(c.term);
        if (c.var) unsetenv(c.var);
        if (!loaded) continue;
        cursor(3, 3);
        const std::string out = frame();
        EXPECT_EQ(out.find("\x1b[3 q") != std::string::npos, c.shape) << out;
        EXPECT_EQ(screen_.leave().find("\x1b[0 q") != std::string::npos, c.shape);
    }
}

// The PC draws its cursor in the text colour of the cell under it: where the terminal takes
// a cursor colour, it is set to that (only when it changes) and given back on the way out:
// by the terminal's reset, or, in urxvt, which has none, as the colour it answered it had;
// urxvt's is left alone until that answer has come.
TEST_F(ScreenTest, TheCursorTakesItsCellsTextColour) {
    struct Case {
        const char* term;
        bool colour, resets;
    } const cases[] = {
        {"xterm-256color", true, true},         {"xterm", true, true},
        {"rxvt-unicode-256color", true, false}, {"screen-256color", false, false},
        {"tmux-256color", false, false},        {"linux", false, false},
    };
    unsetenv("VTE_VERSION");
    const std::string reset = "\x1b]112\x1b\\", query = "\x1b]12;?\x1b\\";
    auto osc = [](const char* rgb) { return std::string("\x1b]12;") + rgb + "\x1b\\"; };
    for (const Case& c : cases) {
        if (!use(c.term)) continue;
        SCOPED_TRACE(c.term);
        const bool asks = c.colour && !c.resets;
        EXPECT_EQ(screen_.cursor_colour_query(), asks ? query : "");
        EXPECT_EQ(screen_.cursor_colour_query(), "");               // asked once
        for (int col = 0; col < 10; ++col) put(5, col, ' ', 0x70);  // black on grey
        put(6, 0, 'x', 0x1F);                                       // bright white on blue
        put(6, 1, 'y', 0x0F);                                       // bright white on black
        cursor(5, 2);
        std::string out = frame();
        EXPECT_EQ(out.find(osc("#000000")) != std::string::npos, c.resets) << out;
        EXPECT_EQ(screen_.leave().find(reset) != std::string::npos, c.resets);
        if (!c.colour) {
            EXPECT_EQ(out.find("\x1b]12;"), std::string::npos) << out;
            continue;
        }
        if (asks) {
            EXPECT_EQ(out.find("\x1b]12;"), std::string::npos) << out;
            EXPECT_EQ(screen_.leave().find("\x1b]12;"), std::string::npos);
            screen_.terminal_cursor_colour(0x12569A);  // the answer
            EXPECT_NE(screen_.leave().find(osc("#12569A")), std::string::npos);
            EXPECT_NE(screen_.leave_sequence().find(osc("#12569A")), std::string::npos);
        }
        screen_.enter();
        EXPECT_NE(frame().find(osc("#000000")), std::string::npos);
        cursor(5, 7);  // the same colour: nothing sent
        EXPECT_EQ(frame().find("\x1b]12;"), std::string::npos);
        cursor(6, 0);
        out = frame();
        EXPECT_NE(out.find(osc("#FFFFFF")), std::string::npos) << out;
        cursor(6, 1);
        EXPECT_EQ(frame().find("\x1b]12;"), std::string::npos);
        put(6, 1, 'y', 0x06);  // the cell's colour changes under the cursor: brown
        EXPECT_NE(frame().find(osc("#AA5500")), std::string::npos);
        hide_cursor();
        EXPECT_EQ(frame().find("\x1b]12;"), std::string::npos);
    }
}

}  // namespace
