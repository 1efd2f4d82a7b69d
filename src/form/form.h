// The form engine: form items and drawing, the editing pass and its keys, the
// field character classes and the status line on row 25.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/console.h"

namespace form {

using console::KeyCode;

// One item of a form's linked list.
struct FormItem {
    const FormItem* next;
    uint8_t kind;
    uint16_t position;  // linear cell number from 1: (row - 1) * columns + col
    uint8_t attribute;
    uint16_t length;   // cells covered
    const char* text;  // what draw_form writes, or null
    char* buffer;      // receives the cells after a pass (length + 1 bytes), or null
};

constexpr uint8_t KIND_BACKGROUND = 0x80;
constexpr uint8_t KIND_READ_ONLY = 0x40;
constexpr uint8_t KIND_LABEL = 0;
constexpr uint8_t KIND_DIGITS = 1;
constexpr uint8_t KIND_HEX = 2;
constexpr uint8_t KIND_ALNUM = 3;
constexpr uint8_t KIND_ALPHA = 4;
constexpr uint8_t KIND_PRINTABLE = 5;
constexpr uint8_t KIND_ASCII = 6;
constexpr uint8_t KIND_ANY = 7;

// Rows the engine works with: the PC text screen's. Nothing changes it, so
// it is a constant, not part of the engine's state.
constexpr int16_t screen_rows = console::TEXT_ROWS;

void draw_form(const FormItem* head);

// How a pass takes its two zero-filled blocks: calloc, unless a test puts a
// failing one in its place. A failure writes "ALLOC" and ends with status 7.
using BlockAllocator = void* (*)(size_t count, size_t size);

// Row 25 as save_cells copies it: 80 cells of character and attribute.
constexpr uint16_t STATUS_ROW_BYTES = console::TEXT_COLUMNS * 2;

// The text an editing key shows on a cell that is not editable; nothing changes it.
inline const char* const protected_message = "Protected Position";

// Everything of the engine that changes while the program runs, each member
// with its start value; `state = FormState{}` puts all of it back.
struct FormState {
    // The editing pass. The map and scratch line exist only while a pass
    // runs (null between passes); map_columns keeps the last pass's count.
    uint8_t* screen_map = nullptr;
    int16_t map_columns = 0;
    char* scratch_line = nullptr;
    // Cells of the running pass's map, guard cell not counted: counted once
    // when the pass takes its blocks, which are sized by it; 0 between passes.
    int32_t map_cell_count = 0;
    // Further keys that end a pass, 0-terminated, or null. The settings program
    // sets none; it stays as the engine's way for a form to add them (tests do).
    const KeyCode* extra_exit_keys = nullptr;
    // Stays for the tests: the only way to reach the pass's ALLOC exit.
    BlockAllocator block_allocator = std::calloc;

    // The status line.
    uint16_t lock_state = 0;
    uint16_t saved_lock_state = 0;
    int16_t status_saved = 0;
    // The row's bytes and the NUL save_cells writes behind them.
    uint8_t status_save_buffer[STATUS_ROW_BYTES + 1] = {};
    // Bytes the last message saved: the row's width in bytes, at most
    // STATUS_ROW_BYTES, so that a narrower mode's row is saved without
    // reaching past video memory.
    uint16_t status_saved_bytes = 0;
};

extern FormState state;

// The engine back to its state at program start (for tests and the
// program's own reset).
void reset_engine_state();

// --- the editing pass and the map helpers ------------------------------------
KeyCode edit_form(const FormItem* head);

int16_t cell_index(int16_t row, int16_t col);
uint8_t* scan_cells(uint8_t* start, uint16_t count, bool forward, bool stop_on_equal,
                    uint8_t value);
int16_t field_remaining(int16_t row, int16_t col);
void next_field_cell(int16_t& row, int16_t& col);
void prev_field_cell(int16_t& row, int16_t& col);
void field_first_cell(int16_t& row, int16_t& col);
void field_last_cell(int16_t& row, int16_t& col);

// --- keys and classes -----------------------------------------------------
int16_t check_field_char(const KeyCode& key, int16_t kind, const char*& message);

// --- the status line -------------------------------------------------------
void show_status_message(const char* text);
void restore_status_line();
KeyCode wait_key_with_indicators();

}  // namespace form
