// Video memory as console cells and the PC's cursor lines as the console's
// cursor height.
#include <gtest/gtest.h>

#include "host/cp437.h"
#include "wincon/cells.h"

using namespace wincon;

namespace {

TEST(WinconCells, EveryByteShowsAsItsGlyphNeverAControl) {
    for (int code = 0; code < 256; ++code) {
        const ConsoleCell c = console_cell(uint8_t(code), 0x1E, false);
        EXPECT_EQ(char32_t(c.ch), host::cp437_glyph(uint8_t(code))) << std::hex << code;
        EXPECT_FALSE(c.ch < 0x20 || (c.ch >= 0x7F && c.ch <= 0x9F)) << std::hex << code;
    }
    EXPECT_EQ(console_cell(0x01, 0x07, false).ch, u'\u263A');
    EXPECT_EQ(console_cell(0xC9, 0x07, false).ch, u'\u2554');
}

TEST(WinconCells, ColourAttributesPassAsTheyAre) {
    for (int attr = 0; attr < 256; ++attr)
        EXPECT_EQ(console_cell('A', uint8_t(attr), false).attributes, attr) << std::hex << attr;
}

TEST(WinconCells, MonochromeAttributesAsTheirLook) {
    const std::pair<uint8_t, uint16_t> cases[] = {
        {0x07, 0x07},                    // normal
        {0x0F, 0x0F},                    // bright
        {0x01, 0x07 | CELL_UNDERSCORE},  // underlined
        {0x09, 0x0F | CELL_UNDERSCORE},  // bright underlined
        {0x70, 0x70},                    // reverse
        {0x00, 0x00},                    // invisible
        {0x08, 0x00},                    // invisible, whatever its intensity
        {0x77, 0x77},                    // text on the reverse background is hidden
        {0x87, 0x07},                    // blinking: the console has no blink
        {0x02, 0x07},                    // any other colour is normal text
    };
    for (auto [attr, want] : cases)
        EXPECT_EQ(console_cell('A', attr, true).attributes, want) << std::hex << int(attr);
}

TEST(WinconCells, BorderAroundTheScreen) {
    EXPECT_EQ(border_cell(0x01, false), (ConsoleCell{u' ', 0x10}));
    EXPECT_EQ(border_cell(0x19, false), (ConsoleCell{u' ', 0x90}));
    EXPECT_EQ(border_cell(0x04, true), (ConsoleCell{u' ', 0x00}));
}

TEST(WinconCells, BlankCells) {
    EXPECT_TRUE(blank_cell({u' ', 0x1F}));
    EXPECT_TRUE(blank_cell({u'X', 0x11}));  // text in its background's colour
    EXPECT_FALSE(blank_cell({u'X', 0x17}));
    EXPECT_FALSE(blank_cell({u' ', 0x07 | CELL_UNDERSCORE}));
}

TEST(WinconCells, CursorLinesAsAHeight) {
    struct Case {
        uint8_t start, end;
        bool mda, insert;
        CursorLook want;
    };
    const Case cases[] = {
        {6, 7, false, false, {true, 25}},    // the DOS cursor: two lines of eight
        {7, 7, false, false, {true, 13}},    // one line, rounded up
        {0, 7, false, false, {true, 100}},   // a block
        {4, 7, false, false, {true, 50}},    // half
        {7, 0, false, false, {true, 100}},   // wrapping round the cell
        {6, 12, false, false, {true, 25}},   // lines below the cell's last count as it
        {13, 13, true, false, {true, 8}},    // the MDA's cell has fourteen lines
        {0, 13, true, false, {true, 100}},   //
        {7, 7, false, true, {true, 100}},    // Insert shows as a block
        {0x26, 7, false, true, {false, 1}},  // hidden, whatever else
        {0x20, 0, false, false, {false, 1}},
    };
    for (const Case& c : cases) {
        const CursorLook got = cursor_look(c.start, c.end, c.mda, c.insert);
        EXPECT_EQ(got, c.want) << int(c.start) << "-" << int(c.end) << (c.mda ? " mda" : "")
                               << (c.insert ? " insert" : "") << ": got " << got.visible << " "
                               << got.size;
    }
}

}  // namespace
