// The key actions of an editing pass: movement between editable cells and
// fields, deleting and blanking, and typed characters in insert or overwrite mode.
#include <cstring>

#include "console/console.h"
#include "form/form.h"
#include "form/pass.h"

namespace form {

namespace detail {

namespace {

constexpr char BLANK = ' ';
const char* const NO_ROOM_MESSAGE = "No room for insert";

bool editable(int32_t index) {
    return map_value(index) != 0;
}

void move_to(int16_t row, int16_t col) {
    console::set_cursor(row, col);
}

// Writes count characters of text from (row, col) on. put_text stops at a NUL,
// and a cell may hold one; such characters go out one by one so that every
// cell of the run is written.
void write_cells(int16_t row, int16_t col, char* text, int32_t count) {
    const int32_t start = cell_index(row, col);
    int32_t k = 0;
    while (k < count) {
        int16_t r, c;
        cell_position(start + k, r, c);
        if (text[k] == '\0') {
            console::put_char(r, c, 0);
            ++k;
            continue;
        }
        int32_t end = k;
        while (end < count && text[end] != '\0') ++end;
        const char held = text[end];  // NUL-terminate the piece in place
        text[end] = '\0';
        console::put_text(r, c, text + k);
        text[end] = held;
        k = end;
    }
}

void on_left(PassState& s) {
    prev_field_cell(s.row, s.col);
    move_to(s.row, s.col);
}

void on_right(PassState& s) {
    next_field_cell(s.row, s.col);
    move_to(s.row, s.col);
}

// Up and Down: the same column on the row above or below, else the nearest
// editable cell before or after it; nowhere when nothing is editable.
void on_vertical(PassState& s, bool up) {
    if (up) {
        if (--s.row <= 0) s.row = screen_rows;
    } else {
        if (++s.row > screen_rows) s.row = 1;
    }
    if (editable(cell_index(s.row, s.col))) {
        move_to(s.row, s.col);
        return;
    }
    const int16_t row = s.row, col = s.col;
    if (up)
        prev_field_cell(s.row, s.col);
    else
        next_field_cell(s.row, s.col);
    if (s.row != row || s.col != col) move_to(s.row, s.col);
}

void on_home(PassState& s) {
    s.row = 1;
    s.col = 1;
    if (map_value(0) == 0) next_field_cell(s.row, s.col);
    move_to(s.row, s.col);
}

void on_end(PassState& s) {
    if (!editable(s.index)) return;
    const int16_t n = field_remaining(s.row, s.col);
    console::get_text(s.row, s.col, state.scratch_line, uint16_t(n));
    int32_t k = n - 1;
    while (k >= 0 && state.scratch_line[k] == BLANK) --k;
    const int32_t target = (k >= 0 && k != n - 1) ? s.index + k + 1 : s.index + n - 1;
    cell_position(target, s.row, s.col);
    move_to(s.row, s.col);
}

void on_tab(PassState& s) {
    field_last_cell(s.row, s.col);
    next_field_cell(s.row, s.col);
    move_to(s.row, s.col);
}

void on_shift_tab(PassState& s) {
    prev_field_cell(s.row, s.col);
    field_first_cell(s.row, s.col);
    move_to(s.row, s.col);
}

void on_enter(PassState& s) {
    if (!editable(s.index)) return;
    s.col = state.map_columns;
    next_field_cell(s.row, s.col);
    move_to(s.row, s.col);
}

// The rest of the field moves one cell left onto (row, col); a blank enters at its end.
void delete_at(int16_t row, int16_t col) {
    const int16_t n = field_remaining(row, col);
    console::get_text(row, int16_t(col + 1), state.scratch_line, uint16_t(n - 1));
    state.scratch_line[n - 1] = BLANK;
    state.scratch_line[n] = '\0';
    write_cells(row, col, state.scratch_line, n);
}

bool refuse_protected(const PassState& s) {
    if (editable(s.index)) return false;
    show_status_message(protected_message);
    return true;
}

void on_delete(PassState& s) {
    if (refuse_protected(s)) return;
    delete_at(s.row, s.col);
}

void on_backspace(PassState& s) {
    if (refuse_protected(s)) return;
    if (s.index != 0 && editable(s.index - 1)) {
        // From the map index, so that column 1 goes to the last cell of the row above.
        cell_position(s.index - 1, s.row, s.col);
        move_to(s.row, s.col);
    }
    delete_at(s.row, s.col);
}

void on_ctrl_end(PassState& s) {
    if (refuse_protected(s)) return;
    const int16_t n = field_remaining(s.row, s.col);
    std::memset(state.scratch_line, BLANK, size_t(n));
    write_cells(s.row, s.col, state.scratch_line, n);
}

void on_ctrl_home(PassState& s) {
    if (refuse_protected(s)) return;
    const int32_t cells = map_cells();
    console::get_text(1, 1, state.scratch_line, uint16_t(cells));
    for (int32_t k = 0; k < cells; ++k)
        if (state.screen_map[k] != 0) state.scratch_line[k] = BLANK;
    write_cells(1, 1, state.scratch_line, cells);
}

void on_character(PassState& s) {
    if (refuse_protected(s)) return;
    const char* message = nullptr;
    if (!check_field_char(s.key, map_value(s.index), message)) {
        show_status_message(message);
        return;
    }
    const char ch = char(uint8_t(s.key));
    if (state.lock_state & console::SHIFT_INSERT) {
        const int16_t n = field_remaining(s.row, s.col);
        console::get_text(s.row, s.col, state.scratch_line + 1, uint16_t(n));
        if (state.scratch_line[n] != BLANK) {
            show_status_message(NO_ROOM_MESSAGE);
            return;
        }
        state.scratch_line[n] = '\0';
        state.scratch_line[0] = ch;
        write_cells(s.row, s.col, state.scratch_line, n);
    } else {
        console::put_char(s.row, s.col, uint8_t(ch));
    }
    next_field_cell(s.row, s.col);
    move_to(s.row, s.col);
}

}  // namespace

void act_on_key(PassState& s) {
    switch (s.key) {
        case console::KEY_ESC:
            s.done = true;
            break;
        case console::KEY_LEFT:
            on_left(s);
            break;
        case console::KEY_RIGHT:
            on_right(s);
            break;
        case console::KEY_UP:
            on_vertical(s, true);
            break;
        case console::KEY_DOWN:
            on_vertical(s, false);
            break;
        case console::KEY_HOME:
            on_home(s);
            break;
        case console::KEY_END:
            on_end(s);
            break;
        case console::KEY_TAB:
            on_tab(s);
            break;
        case console::KEY_SHIFT_TAB:
            on_shift_tab(s);
            break;
        case console::KEY_ENTER:
            on_enter(s);
            break;
        case console::KEY_INS:
            break;  // the keyboard keeps the Insert state itself
        case console::KEY_DEL:
            on_delete(s);
            break;
        case console::KEY_BACKSPACE:
            on_backspace(s);
            break;
        case console::KEY_CTRL_END:
            on_ctrl_end(s);
            break;
        case console::KEY_CTRL_HOME:
            on_ctrl_home(s);
            break;
        default:
            if (s.key >= 0x100)
                s.done = true;
            else
                on_character(s);
            break;
    }
}

}  // namespace detail

}  // namespace form
