// Screen, keyboard and speaker operations over the PC's BIOS, DOS, video
// memory and ports: one free function each, coordinates from 1.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace console {

// The PC's facts the layers above need, under the names the PC gives them:
// the shift flag bits (Insert and the three locks) and the text screen's size.
using pc::SHIFT_CAPS;
using pc::SHIFT_INSERT;
using pc::SHIFT_LOCKS;
using pc::SHIFT_NUM;
using pc::SHIFT_SCROLL;
using pc::TEXT_COLUMNS;
using pc::TEXT_ROWS;

// A key: 1..255 a character as DOS delivers it, 0x100 + scan code an extended key.
using KeyCode = uint16_t;

constexpr KeyCode KEY_BACKSPACE = 0x08;
constexpr KeyCode KEY_TAB = 0x09;
constexpr KeyCode KEY_ENTER = 0x0D;
constexpr KeyCode KEY_ESC = 0x1B;
constexpr KeyCode KEY_SHIFT_TAB = 0x10F;
constexpr KeyCode KEY_F1 = 0x13B;
constexpr KeyCode KEY_F10 = 0x144;
constexpr KeyCode KEY_HOME = 0x147;
constexpr KeyCode KEY_UP = 0x148;
constexpr KeyCode KEY_PGUP = 0x149;
constexpr KeyCode KEY_LEFT = 0x14B;
constexpr KeyCode KEY_RIGHT = 0x14D;
constexpr KeyCode KEY_END = 0x14F;
constexpr KeyCode KEY_DOWN = 0x150;
constexpr KeyCode KEY_PGDN = 0x151;
constexpr KeyCode KEY_INS = 0x152;
constexpr KeyCode KEY_DEL = 0x153;
constexpr KeyCode KEY_CTRL_END = 0x175;
constexpr KeyCode KEY_CTRL_HOME = 0x177;

// Screen control and keyboard through the BIOS and DOS.
int16_t screen_columns();
// Blanks the whole 80 x 25 screen with attribute 0x07, whatever the mode.
int16_t clear_screen();
int16_t clear_window(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr);
int16_t set_cursor(int16_t row, int16_t col);
void get_cursor(int16_t& row, int16_t& col);
int16_t hide_cursor();
void show_cursor();
int16_t set_border(int16_t colour);
int16_t shift_flags();
KeyCode get_key();
int16_t key_ready();

// Direct video memory access. Counts: cells for get_text and fill_attr,
// bytes for save_cells and restore_cells.
int16_t put_attr_text(int16_t row, int16_t col, int16_t attr, const char* text);
int16_t put_text(int16_t row, int16_t col, const char* text);
// Both write a NUL behind what they copy: dest[count] is 0 afterwards, so dest
// must hold count + 1 bytes, and a byte the caller kept there is overwritten.
int16_t get_text(int16_t row, int16_t col, char* dest, uint16_t count);
int16_t save_cells(int16_t row, int16_t col, uint8_t* dest, uint16_t count);
// Reads exactly count bytes of src; the NUL save_cells added is not needed.
int16_t restore_cells(int16_t row, int16_t col, const uint8_t* src, uint16_t count);
int16_t fill_attr(int16_t row, int16_t col, int16_t attr, uint16_t count);
int16_t put_char(int16_t row, int16_t col, int16_t ch);

// Speaker.
void tone(int16_t frequency, uint16_t duration);
// Every error sound of the program: 1000 Hz for three duration units.
constexpr int16_t ERROR_TONE_FREQUENCY = 1000;
constexpr uint16_t ERROR_TONE_DURATION = 3;
inline void error_tone() {
    tone(ERROR_TONE_FREQUENCY, ERROR_TONE_DURATION);
}
int16_t click();

// Waits ms milliseconds on the PC's clock, the screen shown meanwhile.
void wait_ms(uint16_t ms);

// Standard output through the DOS console, in text mode: "\n" goes out as CR LF.
void write_stdout(const char* text);
// End the process through DOS with an exit status.
[[noreturn]] void exit_program(int status);

}  // namespace console
