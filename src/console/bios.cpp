// Screen control and keyboard through the BIOS and DOS: each operation fills
// the registers of one or two service calls and converts coordinates from 1.
#include <cstdlib>

#include "console/console.h"
#include "pc/pc.h"

namespace console {

namespace {

// Function 0Fh returns the mode number in AL and the column count in AH; callers here pick one of
// the two.
pc::Regs video_state() {
    pc::Regs r;
    r.ah = 0x0F;
    pc::machine().int10(r);
    return r;
}

// Function 08h waits for a key and does not echo it.
uint8_t dos_read_char() {
    pc::Regs r;
    r.ah = 0x08;
    pc::machine().int21(r);
    return r.al;
}

}  // namespace

int16_t screen_columns() {
    return video_state().ah;
}

int16_t clear_screen() {
    pc::Regs r;
    r.ah = 0x06;
    // A line count of 0 makes the scroll service blank the whole window instead of moving it.
    r.al = 0x00;
    r.bh = 0x07;
    r.ch = 0x00;
    r.cl = 0x00;
    r.dh = uint8_t(pc::TEXT_ROWS - 1);
    r.dl = uint8_t(pc::TEXT_COLUMNS - 1);
    pc::machine().int10(r);
    return 0;
}

int16_t clear_window(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr) {
    pc::Regs r;
    r.ah = 0x06;
    r.al = 0x00;
    // The BIOS counts from 0, so 1 becomes 0. Only the low byte is used and nothing is
    // range-checked: 0 wraps to 255.
    r.ch = uint8_t(uint8_t(top) - 1);
    r.cl = uint8_t(uint8_t(left) - 1);
    r.dh = uint8_t(uint8_t(bottom) - 1);
    r.dl = uint8_t(uint8_t(right) - 1);
    r.bh = uint8_t(attr);
    pc::machine().int10(r);
    return 0;
}

int16_t set_cursor(int16_t row, int16_t col) {
    pc::Regs r;
    r.ah = 0x02;
    r.bh = 0x00;
    r.dh = uint8_t(uint8_t(row) - 1);
    r.dl = uint8_t(uint8_t(col) - 1);
    pc::machine().int10(r);
    return 0;
}

void get_cursor(int16_t& row, int16_t& col) {
    pc::Regs r;
    r.ah = 0x03;
    r.bh = 0x00;
    pc::machine().int10(r);
    row = uint8_t(r.dh + 1);
    col = uint8_t(r.dl + 1);
}

int16_t hide_cursor() {
    // Reads the cursor's shape first, so that only the hidden bit is added and its scan lines stay
    // as they were.
    pc::Regs r;
    r.ah = 0x03;
    r.bh = 0x00;
    pc::machine().int10(r);
    pc::Regs s;
    s.ah = 0x01;
    s.ch = uint8_t(r.ch | pc::CURSOR_HIDDEN);
    s.cl = r.cl;
    pc::machine().int10(s);
    return 0;
}

void show_cursor() {
    const bool mono = video_state().al == 7;
    pc::Regs r;
    r.ah = 0x01;
    r.ch = r.cl = mono ? 0x0D : 0x07;
    pc::machine().int10(r);
}

int16_t set_border(int16_t colour) {
    if (video_state().al == 7) return 0;
    pc::Regs r;
    r.ah = 0x0B;
    r.bh = 0x00;
    r.bl = uint8_t(colour);
    pc::machine().int10(r);
    return 0;
}

int16_t shift_flags() {
    pc::Regs r;
    r.ah = 0x02;
    pc::machine().int16(r);
    return r.al;
}

KeyCode get_key() {
    const uint8_t c = dos_read_char();
    // A zero byte announces an extended key whose scan code the next read delivers: F1 arrives as
    // 0, 0x3B and becomes 0x13B.
    if (c != 0) return c;
    return KeyCode(0x100 + dos_read_char());
}

int16_t key_ready() {
    pc::Regs r;
    r.ah = 0x0B;
    pc::machine().int21(r);
    // DOS answers 0xFF when a key waits, so the result is 255, not 1; test it against 0.
    return r.al;
}

bool key_may_be_kept(KeyCode key) {
    return pc::machine().key_may_be_kept(key);
}

void write_stdout(const char* text) {
    for (const char* p = text; *p; ++p) {
        pc::Regs r;
        r.ah = 0x02;
        if (*p == '\n') {
            r.dl = '\r';
            pc::machine().int21(r);
        }
        r.dl = uint8_t(*p);
        pc::machine().int21(r);
    }
}

void exit_program(int status) {
    pc::Regs r;
    r.ah = 0x4C;
    // Only the low byte reaches DOS: 256 would end as 0.
    r.al = uint8_t(status);
    pc::machine().int21(r);
    std::abort();  // DOS does not come back from 4Ch; a host that did is broken
}

}  // namespace console
