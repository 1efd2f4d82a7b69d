// The ScreenMap helpers: cell indexes, block searches, runs and the next or
// previous editable cell.
#include <algorithm>

#include "form/form.h"
#include "form/pass.h"

namespace form {

namespace detail {

uint8_t map_value(int32_t i) {
    return (i >= 0 && i <= map_cells() && state.screen_map != nullptr) ? state.screen_map[i] : 0;
}

void cell_position(int32_t i, int16_t& row, int16_t& col) {
    row = int16_t(i / state.map_columns + 1);
    col = int16_t(i % state.map_columns + 1);
}

namespace {

// Index of the first non-zero cell in first .. last, searched forward or
// backward; -1 when there is none. Ranges are clipped to the map, so a search
// from a position off the map starts at the map's nearest end.
int32_t find_editable(int32_t first, int32_t last, bool forward) {
    const int32_t n = map_cells();
    first = std::max<int32_t>(first, 0);
    last = std::min<int32_t>(last, n - 1);
    if (first > last) return -1;
    uint8_t* start = state.screen_map + (forward ? first : last);
    const uint8_t* hit = scan_cells(start, uint16_t(last - first + 1), forward, false, 0);
    return hit ? int32_t(hit - state.screen_map) : -1;
}

}  // namespace

}  // namespace detail

using detail::map_value;

int16_t cell_index(int16_t row, int16_t col) {
    // In 16 bits, like every coordinate the engine keeps: a cursor far off the
    // map may wrap to any index, and map_value takes one outside the map as protected.
    return int16_t(uint16_t(uint16_t(row - 1) * uint16_t(state.map_columns) + uint16_t(col - 1)));
}

uint8_t* scan_cells(uint8_t* start, uint16_t count, bool forward, bool stop_on_equal,
                    uint8_t value) {
    for (uint16_t k = 0; k < count; ++k) {
        uint8_t* cell = forward ? start + k : start - k;
        if ((*cell == value) == stop_on_equal) return cell;
    }
    return nullptr;
}

int16_t field_remaining(int16_t row, int16_t col) {
    const int32_t i = cell_index(row, col);
    const uint8_t v = map_value(i);
    if (v == 0) return 0;
    // The guard cell differs from every field value, so the search always ends.
    const uint8_t* end =
        scan_cells(state.screen_map + i, uint16_t(detail::map_cells() + 1 - i), true, false, v);
    return int16_t(end - (state.screen_map + i));
}

void next_field_cell(int16_t& row, int16_t& col) {
    const int32_t i = cell_index(row, col);
    int32_t j = detail::find_editable(i + 1, detail::map_cells() - 1, true);
    if (j < 0 && i != 0) j = detail::find_editable(0, i - 1, true);
    if (j >= 0) detail::cell_position(j, row, col);
}

void prev_field_cell(int16_t& row, int16_t& col) {
    const int32_t i = cell_index(row, col);
    int32_t j = -1;
    if (i != 0) j = detail::find_editable(0, i - 1, false);
    if (j < 0) j = detail::find_editable(i + 1, detail::map_cells() - 1, false);
    if (j >= 0) detail::cell_position(j, row, col);
}

void field_first_cell(int16_t& row, int16_t& col) {
    int32_t i = cell_index(row, col);
    const uint8_t v = map_value(i);
    if (v == 0) return;
    while (i - 1 >= 0 && state.screen_map[i - 1] == v) --i;
    detail::cell_position(i, row, col);
}

void field_last_cell(int16_t& row, int16_t& col) {
    int32_t i = cell_index(row, col);
    const uint8_t v = map_value(i);
    if (v == 0) return;
    while (state.screen_map[i + 1] == v) ++i;  // the guard cell stops it at the screen's end
    detail::cell_position(i, row, col);
}

}  // namespace form
