// PC attributes as terminal styles on terminals with 16, 8 and no colours,
// and the MDA's attributes in mode 7.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "terminal/attributes.h"

using namespace terminal;

namespace {

const Palette SIXTEEN{16, true};
const Palette EIGHT{8, true};
const Palette EIGHT_NO_BLINK{8, false};
const Palette NONE{0, true};

// Terminal colour numbers in ANSI order.
enum { BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE, BRIGHT = 8 };

TEST(Attributes, CgaColoursInAnsiOrder) {
    // CGA counts blue, green, cyan, red, magenta, brown, grey; ANSI red first.
    const int expected[16] = {BLACK,
                              BLUE,
                              GREEN,
                              CYAN,
                              RED,
                              MAGENTA,
                              YELLOW,
                              WHITE,
                              BRIGHT + BLACK,
                              BRIGHT + BLUE,
                              BRIGHT + GREEN,
                              BRIGHT + CYAN,
                              BRIGHT + RED,
                              BRIGHT + MAGENTA,
                              BRIGHT + YELLOW,
                              BRIGHT + WHITE};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(ansi_colour(c), expected[c]) << c;
}

TEST(Attributes, ColourTerminals) {
    struct Case {
        uint8_t attr;
        Palette p;
        Style want;
    };
    auto style = [](int fg, int bg, bool bold = false, bool blink = false) {
        Style s;
        s.fg = int8_t(fg);
        s.bg = int8_t(bg);
        s.bold = bold;
        s.blink = blink;
        return s;
    };
    const Case cases[] = {
        {0x07, SIXTEEN, style(WHITE, BLACK)},
        {0x1F, SIXTEEN, style(BRIGHT + WHITE, BLUE)},
        {0x4E, SIXTEEN, style(BRIGHT + YELLOW, RED)},
        {0x70, SIXTEEN, style(BLACK, WHITE)},
        // The blink bit as a bright background where sixteen backgrounds exist.
        {0x9E, SIXTEEN, style(BRIGHT + YELLOW, BRIGHT + BLUE)},
        // Eight colours: bright text is bold, the blink bit blinks.
        {0x1F, EIGHT, style(WHITE, BLUE, true)},
        {0x9E, EIGHT, style(YELLOW, BLUE, true, true)},
        {0x9E, EIGHT_NO_BLINK, style(YELLOW, BLUE, true)},
        {0x08, EIGHT, style(BLACK, BLACK, true)},  // dark grey: bold black shows
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell_style(c.attr, false, c.p), c.want) << std::hex << int(c.attr);
}

// Text in the colour of its background cannot be read on the PC, so the
// terminal shows a blank there. With eight colours the blink bit is no
// background colour, and bright text shows as bold, which can be read.
TEST(Attributes, TextInItsBackgroundColourIsHidden) {
    const struct {
        uint8_t attr;
        bool hidden16, hidden8;
    } cases[] = {
        {0x00, true, true},    // black on black
        {0x77, true, true},    // grey on grey
        {0x11, true, true},    // blue on blue
        {0x07, false, false},  // grey on black
        {0x70, false, false},  // black on grey
        {0x88, true, false},   // dark grey on bright black; on eight, bold black on black
        {0x80, false, true},   // black on bright black; on eight, black on black, blinking
        {0xF7, false, true},   // grey on bright white; on eight, grey on grey
        {0xFF, true, false},   // white on bright white; on eight, bold grey on grey
        {0x08, false, false},  // dark grey on black: bold black shows on eight
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cell_style(c.attr, false, SIXTEEN).hidden, c.hidden16) << std::hex << int(c.attr);
        EXPECT_EQ(cell_style(c.attr, false, EIGHT).hidden, c.hidden8) << std::hex << int(c.attr);
    }
}

TEST(Attributes, SixteenColoursKeepEveryVisibleAttributeApart) {
    std::set<std::tuple<int, int>> seen;
    int visible = 0;
    for (int attr = 0; attr < 256; ++attr) {
        const Style s = cell_style(uint8_t(attr), false, SIXTEEN);
        EXPECT_TRUE(s.fg >= 0 && s.fg < 16 && s.bg >= 0 && s.bg < 16) << attr;
        EXPECT_FALSE(s.bold || s.blink || s.reverse || s.underline) << attr;
        if (s.hidden) continue;
        ++visible;
        seen.insert({s.fg, s.bg});
    }
    EXPECT_EQ(int(seen.size()), visible);
}

TEST(Attributes, EightColoursStayWithinEight) {
    for (int attr = 0; attr < 256; ++attr) {
        const Style s = cell_style(uint8_t(attr), false, EIGHT);
        EXPECT_TRUE(s.fg >= 0 && s.fg < 8 && s.bg >= 0 && s.bg < 8) << attr;
        EXPECT_EQ(s.bold, bool(attr & 0x08) && !s.hidden) << attr;
    }
}

TEST(Attributes, MonochromeTerminals) {
    struct Case {
        uint8_t attr;
        bool bold, underline, reverse, hidden;
    };
    const Case cases[] = {
        {0x07, false, false, false, false},  // grey on black: plain
        {0x0F, true, false, false, false},   // white on black: bold
        {0x70, false, false, true, false},   // black on grey: reverse
        {0x30, false, false, true, false},   // black on cyan: reverse
        {0x1F, true, false, false, false},   // white on blue: light text, dark background
        {0x01, false, true, false, false},   // blue on black: underlined
        {0x00, false, false, false, true},  {0x77, false, false, true, true},  // a light block
    };
    for (const Case& c : cases) {
        const Style s = cell_style(c.attr, false, NONE);
        EXPECT_EQ(s.fg, -1);
        EXPECT_EQ(s.bg, -1);
        EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
        EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(s.hidden, c.hidden) << std::hex << int(c.attr);
    }
    EXPECT_TRUE(cell_style(0x87, false, NONE).blink);
}

TEST(Attributes, MdaAttributes) {
    struct Case {
        uint8_t attr;
        bool bold, underline, reverse, hidden, blink;
    };
    const Case cases[] = {
        {0x07, false, false, false, false, false}, {0x0F, true, false, false, false, false},
        {0x70, false, false, true, false, false},  {0x01, false, true, false, false, false},
        {0x09, true, true, false, false, false},   {0x00, false, false, false, true, false},
        {0x08, false, false, false, true, false},  {0x87, false, false, false, false, true},
        {0xF0, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        const Style s = cell_style(c.attr, true, NONE);
        EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
        EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(s.hidden, c.hidden) << std::hex << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << std::hex << int(c.attr);
    }
}

TEST(Attributes, MdaOnAColourTerminalIsGreyOnBlack) {
    const Style normal = cell_style(0x07, true, SIXTEEN);
    EXPECT_EQ(normal.fg, WHITE);
    EXPECT_EQ(normal.bg, BLACK);
    const Style bright = cell_style(0x0F, true, SIXTEEN);
    EXPECT_EQ(bright.fg, BRIGHT + WHITE);
    const Style bright8 = cell_style(0x0F, true, EIGHT);
    EXPECT_EQ(bright8.fg, WHITE);
    EXPECT_TRUE(bright8.bold);
    const Style reverse = cell_style(0x70, true, SIXTEEN);
    EXPECT_EQ(reverse.fg, BLACK);
    EXPECT_EQ(reverse.bg, WHITE);
    EXPECT_TRUE(cell_style(0x01, true, SIXTEEN).underline);
    EXPECT_TRUE(cell_style(0x00, true, SIXTEEN).hidden);
    // Colour attributes mean nothing on the MDA: 0x1E is plain text there.
    const Style blue = cell_style(0x1E, true, SIXTEEN);
    EXPECT_EQ(blue.bg, BLACK);
    EXPECT_FALSE(blue.underline);
}

TEST(Attributes, Border) {
    EXPECT_EQ(border_style(0x09, false, SIXTEEN).bg, BRIGHT + BLUE);
    EXPECT_EQ(border_style(0x09, false, EIGHT).bg, BLUE);
    EXPECT_EQ(border_style(0x04, false, SIXTEEN).bg, RED);
    EXPECT_EQ(border_style(0x04, true, SIXTEEN).bg, BLACK);  // no border on the MDA
    EXPECT_EQ(border_style(0x04, false, NONE).bg, -1);
    EXPECT_TRUE(border_style(0x04, false, SIXTEEN).hidden);
}

}  // namespace
