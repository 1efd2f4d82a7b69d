// Screen control, keyboard and DOS console through the software PC's BIOS and DOS.
#include "console/console.h"
#include "support/pc_fixture.h"

using namespace console;
using support::char_at;
using support::row_text;
using support::trimmed;

namespace {

// Drives the console routines and checks the result on the machine's side: cursor registers,
// border, screen cells, shift flags and transcript. Keys reach the program in two ways, either
// from the host's script when the machine has to wait, or straight into its queue with press_key.
// The fixture resets the machine before each test, so no mode or cursor carries over.
class BiosTest : public support::PcTest {};

TEST_F(BiosTest, CursorPositionRoundTrips) {
    // Includes both extreme corners of the 80 by 25 screen, where an error of one between the
    // 1-based console and the 0-based machine would show.
    for (auto [r, c] : {std::pair{8, 1}, {1, 1}, {25, 80}, {12, 27}}) {
        set_cursor(int16_t(r), int16_t(c));
        int16_t row = 0, col = 0;
        get_cursor(row, col);
        EXPECT_EQ(row, r);
        EXPECT_EQ(col, c);
    }
}

TEST_F(BiosTest, CursorShapes) {
    pc::Machine& m = pc::machine();
    const uint8_t start = m.cursor_start(), end = m.cursor_end();
    hide_cursor();
    EXPECT_TRUE(m.cursor_hidden());
    // Hiding sets bit 0x20 of the start line and leaves the scan lines in place. Since the bit is
    // set and not added, a second hide changes nothing.
    EXPECT_EQ(m.cursor_start(), start | 0x20);
    EXPECT_EQ(m.cursor_end(), end);
    hide_cursor();  // twice: same scan lines
    EXPECT_EQ(m.cursor_start(), start | 0x20);
    EXPECT_EQ(m.cursor_end(), end);
    show_cursor();
    EXPECT_FALSE(m.cursor_hidden());
    EXPECT_EQ(m.cursor_start(), 0x07);
    EXPECT_EQ(m.cursor_end(), 0x07);

    m.set_video_mode(7);
    hide_cursor();
    show_cursor();
    EXPECT_EQ(m.cursor_start(), 0x0D);
    EXPECT_EQ(m.cursor_end(), 0x0D);
}

TEST_F(BiosTest, BorderIsLeftAloneInModeSeven) {
    set_border(0x04);
    EXPECT_EQ(pc::machine().border(), 0x04);
    pc::machine().set_video_mode(7);
    set_border(0x01);
    EXPECT_EQ(pc::machine().border(), 0x04);
}

TEST_F(BiosTest, ClearWindowBlanksTheRectangleOnly) {
    for (int r = 1; r <= 25; ++r) put_attr_text(int16_t(r), 1, 0x1F, std::string(80, 'x').c_str());
    // Both corners are included: rows 3 to 4, columns 5 to 6.
    clear_window(3, 5, 4, 6, 0x70);
    // The string counts from 0, so this is columns 4 to 7: the two cleared cells with an untouched
    // one on either side.
    EXPECT_EQ(row_text(3).substr(3, 4), "x  x");
    EXPECT_EQ(support::attr_at(4, 5), 0x70);
    EXPECT_EQ(support::attr_at(4, 7), 0x1F);
    EXPECT_EQ(char_at(5, 5), 'x');

    clear_screen();
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(trimmed(row_text(r)), "");
        EXPECT_EQ(support::row_attrs(r), std::string(80, '\x07'));
    }
}

TEST_F(BiosTest, ClearScreenInFortyColumnsStaysOnThePage) {
    pc::machine().set_video_mode(1);
    // The last of the page's 1000 cells. A clear sized for 80 columns would run past it and be
    // counted as dropped accesses.
    put_text(25, 40, "z");
    clear_screen();
    EXPECT_EQ(char_at(25, 40), ' ');
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
}

TEST_F(BiosTest, ExtendedKeysArriveAsOneKeyCode) {
    host.keys({KEY_F10, 'a', KEY_SHIFT_TAB, KEY_ENTER});
    EXPECT_EQ(get_key(), KEY_F10);
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), KEY_SHIFT_TAB);
    EXPECT_EQ(get_key(), KEY_ENTER);
    // Four keys took four calls. Had an extended key left a second half behind, this call would
    // return it and not run dry.
    EXPECT_THROW(get_key(), support::ScriptExhausted);
}

TEST_F(BiosTest, KeyReadyLeavesTheKeyWaiting) {
    pc::machine().press_key(KEY_DEL);
    EXPECT_NE(key_ready(), 0);
    EXPECT_NE(key_ready(), 0);
    EXPECT_EQ(get_key(), KEY_DEL);
    // Nothing queued: the PC asks the host to wait, and a lock change is no key.
    host.locks(pc::SHIFT_CAPS);
    EXPECT_EQ(key_ready(), 0);
    // The mask keeps the lock and Insert states and drops the low four bits, which tell of shift
    // keys held down.
    EXPECT_EQ(shift_flags() & 0xF0, pc::SHIFT_CAPS);
    // One wait in the whole test: while a key was queued, neither key_ready nor get_key had to ask
    // the host.
    EXPECT_EQ(host.waits, 1);
    EXPECT_GE(host.presents, 1);
}

TEST_F(BiosTest, InsertTogglesBeforeTheKeyIsQueued) {
    pc::Machine& m = pc::machine();
    m.press_key(KEY_INS);
    // The state has already flipped although get_key has not yet fetched the key.
    EXPECT_EQ(shift_flags() & pc::SHIFT_INSERT, pc::SHIFT_INSERT);
    m.set_locks(pc::SHIFT_NUM);  // locks never touch the Insert state
    EXPECT_EQ(shift_flags() & 0xF0, pc::SHIFT_INSERT | pc::SHIFT_NUM);
    EXPECT_EQ(get_key(), KEY_INS);
    m.press_key(KEY_INS);
    EXPECT_EQ(shift_flags() & pc::SHIFT_INSERT, 0);
}

TEST_F(BiosTest, CtrlCInTheInputEndsTheProgram) {
    host.key(0x03);
    try {
        get_key();
        // Reached only if get_key returns. The exit has to come as an exception, because the
        // host's terminate never returns.
        FAIL() << "no exit";
    } catch (const support::ProgramExit& e) {
        // 128 + 2, the shell's usual status for a program ended by an interrupt.
        EXPECT_EQ(e.status, 130);
    }
}

TEST_F(BiosTest, StandardOutputIsATeletypeAtTheCursor) {
    clear_screen();
    set_cursor(1, 1);
    write_stdout("Be sure\non the default drive\n\nPress");
    EXPECT_EQ(trimmed(row_text(1)), "Be sure");
    EXPECT_EQ(trimmed(row_text(2)), "on the default drive");
    EXPECT_EQ(trimmed(row_text(3)), "");
    EXPECT_EQ(trimmed(row_text(4)), "Press");
    // Five letters from column 1 leave the cursor on column 6.
    EXPECT_EQ(support::cursor(), (support::Cursor{4, 6}));
    // Each newline goes out as carriage return and line feed, which is why every line starts at
    // column 1 again.
    EXPECT_EQ(pc::machine().transcript(), "Be sure\r\non the default drive\r\n\r\nPress");

    clear_screen();  // a whole-screen clear starts a new transcript
    EXPECT_EQ(pc::machine().transcript(), "");
}

TEST_F(BiosTest, TeletypeScrollsAtTheBottomAndWrapsLongLines) {
    set_cursor(25, 1);
    // The newline on row 25 moves the screen up by one, so "last" ends on row 24 and "next" takes
    // the freed bottom row.
    write_stdout("last\nnext");
    EXPECT_EQ(trimmed(row_text(24)), "last");
    EXPECT_EQ(trimmed(row_text(25)), "next");

    clear_screen();
    set_cursor(1, 79);
    write_stdout("abc");
    // Columns 79 and 80 take "ab"; the third letter wraps to the next row.
    EXPECT_EQ(row_text(1).substr(78), "ab");
    EXPECT_EQ(char_at(2, 1), 'c');
}

}  // namespace
