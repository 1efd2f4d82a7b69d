// The status line on row 25: messages over a saved copy of the row, and the
// INSERT, CL, NL and SL indicators kept current while a key is awaited.
#include <algorithm>

#include "console/console.h"
#include "form/form.h"
#include "form/pass.h"

namespace form {

namespace {

constexpr int16_t STATUS_ROW = screen_rows;  // the last row
constexpr int16_t MESSAGE_ATTR = 0x0C;
constexpr int16_t INDICATOR_ATTR = 0x07;
// The four high shift flags: what lock_state keeps.
constexpr uint16_t LOCK_BITS = console::SHIFT_INSERT | console::SHIFT_LOCKS;

struct Indicator {
    uint16_t bit;
    const char* text;
    int16_t first_back;  // first column, counted back from the last column
    int16_t last_back;   // last column blanked, counted back likewise
};

constexpr Indicator INDICATORS[] = {
    {console::SHIFT_INSERT, "INSERT", 14, 9},
    {console::SHIFT_CAPS, "CL", 7, 6},
    {console::SHIFT_NUM, "NL", 4, 3},
    {console::SHIFT_SCROLL, "SL", 1, 0},
};

// On an 80-column screen the whole row; a narrower screen's row is shorter,
// and saving 160 bytes there would reach past video memory.
uint16_t status_row_bytes() {
    const int16_t columns = console::screen_columns();
    return uint16_t(std::clamp<int>(columns * 2, 0, STATUS_ROW_BYTES));
}

void draw_indicator(const Indicator& ind, bool on) {
    // The column count is asked afresh for each drawing, as the mode may change.
    const int16_t first = int16_t(console::screen_columns() - ind.first_back);
    if (first < 1) return;  // a screen too narrow to show it
    if (on) {
        console::put_attr_text(STATUS_ROW, first, INDICATOR_ATTR, ind.text);
    } else {
        const int16_t last = int16_t(console::screen_columns() - ind.last_back);
        console::clear_window(STATUS_ROW, first, STATUS_ROW, last, INDICATOR_ATTR);
    }
}

}  // namespace

void show_status_message(const char* text) {
    console::click();
    state.status_saved_bytes = status_row_bytes();
    console::save_cells(STATUS_ROW, 1, state.status_save_buffer, state.status_saved_bytes);
    console::put_attr_text(STATUS_ROW, 1, MESSAGE_ATTR, text);
    state.saved_lock_state = state.lock_state;
    state.status_saved = 1;
}

void restore_status_line() {
    console::restore_cells(STATUS_ROW, 1, state.status_save_buffer, state.status_saved_bytes);
    state.lock_state = state.saved_lock_state;
    state.status_saved = 0;
}

KeyCode wait_key_with_indicators() {
    for (;;) {
        const uint16_t flags = uint16_t(console::shift_flags()) & LOCK_BITS;
        for (const Indicator& ind : INDICATORS)
            if ((flags ^ state.lock_state) & ind.bit) draw_indicator(ind, (flags & ind.bit) != 0);
        state.lock_state = flags;
        if (console::key_ready() != 0) break;
    }
    return console::get_key();  // the same two-step DOS read
}

}  // namespace form
