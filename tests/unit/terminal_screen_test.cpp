// Screen updates: the bytes each frame writes, fed into a real terminal
// emulator (libvterm) and read back cell by cell against the PC screen, on
// every terminal type the host supports.
#include "terminal_screen_fixture.h"

using namespace screen_test;

namespace {

// Random screens and random changes to them, on every terminal type: after
// each frame the emulator must show the PC screen exactly, and a second frame
// with nothing changed must write nothing.
TEST_F(ScreenTest, RandomScreensAndChangesShowExactly) {
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    int tested = 0, eight_colour = 0;
    for (const char* term : TERMINALS) {
        if (!use(term)) continue;
        ++tested;
        if (screen_.palette().colors == 8) ++eight_colour;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed * 7919u + unsigned(tested));
            auto pick = [&](int n) { return int(rng() % unsigned(n)); };
            // A few attributes per screen, as forms have, so that runs share a
            // pen; now and then any attribute at all.
            std::vector<uint8_t> attrs;
            auto new_attrs = [&] {
                attrs.clear();
                const int n = 2 + pick(5);
                for (int i = 0; i < n; ++i) attrs.push_back(uint8_t(rng()));
                attrs.push_back(0x07);
            };
            auto attr = [&] {
                return pick(8) == 0 ? uint8_t(rng()) : attrs[size_t(pick(int(attrs.size())))];
            };
            auto glyph = [&] {
                static const uint8_t blanks[] = {0x00, 0x20, 0xFF};
                const int k = pick(10);
                if (k < 4) return blanks[pick(3)];
                if (k < 8) return uint8_t('A' + pick(26));
                return uint8_t(rng());
            };
            new_attrs();
            int rows = 25, cols = 80;
            Terminal t(rows, cols);
            t.feed(screen_.enter());
            for (int i = 0; i < 25 * 80; ++i) put(i / 80, i % 80, glyph(), attr());
            for (int step = 0; step < 60; ++step) {
                const int changes = step == 0 ? 0 : 1 + pick(12);
                for (int k = 0; k < changes; ++k) {
                    const int pc_cols = m_.columns();
                    const int at = pick(25 * pc_cols);
                    switch (pick(12)) {
                        case 0:
                        case 1:
                        case 2: {  // a run of text, maybe across rows
                            const uint8_t a = attr();
                            const int len = 1 + pick(30);
                            for (int j = at; j < at + len && j < 25 * pc_cols; ++j)
                                put(j / pc_cols, j % pc_cols,
                                    pick(3) ? uint8_t('a' + pick(26)) : glyph(), a);
                            break;
                        }
                        case 3:
                        case 4: {  // a run of blanks in one attribute, as a cleared window
                            const uint8_t a = attr(), g = glyph();
                            const int len = 1 + pick(160);
                            for (int j = at; j < at + len && j < 25 * pc_cols; ++j)
                                put(j / pc_cols, j % pc_cols, pick(4) ? g : glyph(), a);
                            break;
                        }
                        case 5:  // one cell
                            put(at / pc_cols, at % pc_cols, glyph(), attr());
                            break;
                        case 6:  // only the attribute of a run
                            for (int j = at; j < at + 1 + pick(20) && j < 25 * pc_cols; ++j) {
                                const uint8_t* cell = m_.page() + size_t(j) * 2;
                                put(j / pc_cols, j % pc_cols, cell[0], attr());
                            }
                            break;
                        case 7:
                        case 8:
                            cursor(pick(25), pick(pc_cols));
                            break;
                        case 9:
                            if (pick(3) == 0) {
                                hide_cursor();
                            } else {
                                pc::Regs r;
                                r.ah = 0x01;
                                r.ch = uint8_t(pick(8));
                                r.cl = uint8_t(pick(8));
                                m_.int10(r);
                            }
                            break;
                        case 10:
                            if (pick(4) == 0) new_attrs();
                            if (pick(3) == 0) set_border(uint8_t(pick(16)));
                            break;
                        default:
                            // Now and then: a repaint, another size, another video mode.
                            switch (pick(6)) {
                                case 0:
                                    screen_.invalidate();
                                    break;
                                case 1:
                                    rows = pick(2) ? 25 : 27 + pick(4);
                                    cols = pick(2) ? 80 : 81 + pick(10);
                                    t.resize(rows, cols);
                                    break;
                                case 2:
                                    m_.set_video_mode(pick(3) == 0 ? 7 : pick(2) ? 3 : 1);
                                    break;
                                default:
                                    break;
                            }
                            break;
                    }
                }
                t.feed(frame(rows, cols));
                ASSERT_TRUE(t.problems.empty()) << term << ": " << t.problems.front();
                const std::string diff = compare(t, rows, cols);
                ASSERT_EQ(diff, "") << term << ", seed " << seed << ", step " << step << ", mode "
                                    << int(m_.video_mode());
                ASSERT_EQ(frame(rows, cols), "") << term << ", seed " << seed << ", step " << step;
            }
        }
    }
    if (tested == 0) GTEST_SKIP() << "no terminfo entries";
    EXPECT_GT(eight_colour, 0) << "no 8-colour terminal type was tested";
}

TEST_F(ScreenTest, EveryByteShowsAsItsGlyphAndNeverAsAControl) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    for (int i = 0; i < 80 * 25; ++i) put(i / 80, i % 80, uint8_t(i), uint8_t(0x07 + (i / 256)));
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_TRUE(t.problems.empty()) << t.problems.front();
    for (int i = 0; i < 80 * 25; ++i) {
        const uint8_t attr = uint8_t(0x07 + (i / 256));
        const bool hidden = (attr & 0x0F) == (attr >> 4);
        const char32_t want = hidden ? U' ' : host::cp437_glyph(uint8_t(i));
        ASSERT_EQ(t.ch(i / 80, i % 80), want) << "cell " << i;
    }
}

TEST_F(ScreenTest, AsciiTerminalsGetStandIns) {
    if (!use("xterm-256color", false)) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int i = 0; i < 256; ++i) put(i / 80, i % 80, uint8_t(i), 0x07);
    const std::string out = frame();
    for (unsigned char b : out) EXPECT_LT(b, 0x80);
    Terminal t(25, 80);
    t.feed(out);
    EXPECT_TRUE(t.problems.empty());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t.ch(i / 80, i % 80), char32_t(host::cp437_ascii(uint8_t(i)))) << i;
}

TEST_F(ScreenTest, ColoursOnSixteenAndEightColourTerminals) {
    struct Case {
        const char* term;
        int fg, bg;
        bool bold;
    };
    // Yellow on blue with the blink bit.
    const Case cases[] = {
        {"xterm-256color", 11, 12, false},
        {"xterm", 11, 12, false},  // plain xterm has the bright sixteen
        {"xterm-color", 3, 4, true},
    };
    for (const Case& c : cases) {
        if (!use(c.term)) continue;
        put(0, 0, 'A', 0x9E);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(t.look(0, 0).fg, c.fg) << c.term;
        EXPECT_EQ(t.look(0, 0).bg, c.bg) << c.term;
        EXPECT_EQ(t.look(0, 0).bold, c.bold) << c.term;
    }
}

TEST_F(ScreenTest, MonochromeLookWithoutColours) {
    if (!use("vt100")) GTEST_SKIP() << "no vt100 terminfo entry";
    put(0, 0, 'R', 0x70);
    put(0, 1, 'B', 0x0F);
    put(0, 2, 'U', 0x01);
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_TRUE(t.look(0, 0).reverse);
    EXPECT_TRUE(t.look(0, 1).bold);
    EXPECT_FALSE(t.look(0, 1).reverse);
    EXPECT_TRUE(t.look(0, 2).underline);
    EXPECT_EQ(t.look(0, 0).fg, -1);
}

TEST_F(ScreenTest, BorderFillsTheRestOfALargerTerminal) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    set_border(0x01);  // blue
    put(24, 79, 'z', 0x07);
    Terminal t(30, 100);
    t.feed(frame(30, 100));
    EXPECT_EQ(t.look(0, 80).bg, 4);
    EXPECT_EQ(t.look(29, 0).bg, 4);
    EXPECT_EQ(t.look(25, 99).bg, 4);
    EXPECT_EQ(t.ch(24, 79), U'z');
    EXPECT_EQ(t.look(24, 79).bg, 0);
}

// What the database gives for a terminal type: a type it lacks whose name is xterm-like
// (after ssh from kitty, foot or Ghostty) draws with xterm's built-in capabilities, exactly;
// a printing terminal and an unknown type are told apart.
TEST_F(ScreenTest, XtermLikeTypesTheDatabaseLacksDrawWithXtermsCapabilities) {
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    using terminfo::Loaded;
    EXPECT_EQ(terminfo::load("no-such-terminal", null_fd_), Loaded::UNKNOWN);
    if (terminfo::load("lpr", null_fd_) != Loaded::UNKNOWN) {  // lpr may not be installed
        EXPECT_EQ(terminfo::load("lpr", null_fd_), Loaded::HARDCOPY);
    }
    int tried = 0;
    for (const char* name : {"xterm-no-such-variant", "xterm-kitty", "foot", "xterm-ghostty"}) {
        SCOPED_TRACE(name);
        const Loaded loaded = terminfo::load(name, null_fd_);
        if (loaded == Loaded::DATABASE) continue;
        ++tried;
        ASSERT_EQ(loaded, Loaded::BUILT_IN);
        std::string error;
        ASSERT_TRUE(screen_.load(name, true, error)) << error;
        screen_utf8_ = true;
        EXPECT_EQ(screen_.palette().colors, 16);
        screen_.enter();
        m_ = pc::Machine();
        for (int c = 0; c < 80; ++c) put(c % 25, c, uint8_t(0xB0 + c % 40), uint8_t(c * 7));
        put(24, 79, 'z', 0x1E);
        cursor(6, 26);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(compare(t, 25, 80), "");
        EXPECT_TRUE(t.problems.empty()) << t.problems.front();
        EXPECT_EQ(frame(), "");
    }
    EXPECT_GT(tried, 0);
    // The database again for what follows.
    terminfo::load("xterm-256color", null_fd_);
}

// Where writing the bottom-right cell scrolls, it is drawn by inserting it instead.
TEST_F(ScreenTest, TheBottomRightCellIsDrawnWithoutScrolling) {
    for (const char* term : {"ansi", "cons25"}) {
        if (!use(term)) continue;
        SCOPED_TRACE(term);
        hide_cursor();
        put(24, 78, 'y', 0x07);
        put(24, 79, 'z', 0x1E);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(t.ch(24, 79), U'z');
        EXPECT_EQ(compare(t, 25, 80), "");
        put(24, 79, '!', 0x07);
        t.feed(frame());
        EXPECT_EQ(t.ch(24, 79), U'!');
        EXPECT_EQ(t.ch(24, 78), U'y');
        EXPECT_EQ(frame(), "");
    }
}

TEST_F(ScreenTest, EnterAndLeaveUndoEachOther) {
    if (!use("xterm")) GTEST_SKIP() << "no xterm terminfo entry";
    const std::string on = screen_.enter();
    EXPECT_NE(on.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
    EXPECT_NE(on.find("\x1b[?1036h"), std::string::npos);  // Alt sends Esc
    const std::string off = screen_.leave();
    EXPECT_NE(off.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(off.find("\x1b[?1036r"), std::string::npos);
    EXPECT_NE(off.find("\x1b[?25h"), std::string::npos);  // the cursor shows again
}

}  // namespace
