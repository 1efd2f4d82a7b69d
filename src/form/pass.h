// The state one editing pass shares between its loop, the map helpers and the
// key actions; private to the form engine.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "form/form.h"

namespace form::detail {

// What the loop read before the current key; the key actions work on it.
struct PassState {
    int16_t row = 0;
    int16_t col = 0;
    int16_t index = 0;
    KeyCode key = 0;
    bool done = false;
};

// Cells of the running pass's map, guard cell not counted; every search of
// the map stops at it.
inline int32_t map_cells() {
    return state.map_cell_count;
}

// Cells of the screen as it is now, for what is drawn on it or read from it.
inline int32_t screen_cells() {
    return int32_t(screen_rows) * console::screen_columns();
}

// The map value at index i: 0 for the guard cell, for any index outside the
// map and between passes, so an odd cursor is simply not editable.
uint8_t map_value(int32_t i);

// Row and column (from 1) of map index i, which must lie inside the map.
void cell_position(int32_t i, int16_t& row, int16_t& col);

// Acts on s.key by the key table; sets s.done for the keys that end the pass.
void act_on_key(PassState& s);

// The part of the cells first .. first + count - 1 (linear, from 1) that lies
// inside cells 1 .. limit; empty when none does.
struct CellSpan {
    int32_t first;
    int32_t count;
};
inline CellSpan clip_cells(int32_t first, int32_t count, int32_t limit) {
    const int32_t lo = first < 1 ? 1 : first;
    const int32_t end = first + count;  // one past the last cell
    const int32_t hi = end > limit + 1 ? limit + 1 : end;
    return hi > lo ? CellSpan{lo, hi - lo} : CellSpan{lo, 0};
}

}  // namespace form::detail
