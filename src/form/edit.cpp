// The editing pass: the ScreenMap and scratch line, the start cell, the key
// loop and the read-back of every item's cells into its buffer.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "form/form.h"
#include "form/pass.h"

namespace form {

namespace {

constexpr int ALLOC_EXIT_STATUS = 7;

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};

// The BIOS reports the column count in a byte, so the map of even the widest
// mode leaves room for the guard cell and a 16-bit index past it.
static_assert(int32_t(UINT8_MAX) * screen_rows <= INT16_MAX - 2);

// Owns the two blocks of a pass, so that they go back however the pass ends
// (in tests the host ends it by throwing); the globals never outlive them.
// The cell count that sizes them is the one every search of the pass uses.
class PassBlocks {
public:
    explicit PassBlocks(int32_t cells) {
        scratch_.reset(allocate(size_t(cells) + 2));
        map_.reset(allocate(size_t(cells) + 1));
        state.scratch_line = static_cast<char*>(scratch_.get());
        state.screen_map = static_cast<uint8_t*>(map_.get());
        state.map_cell_count = cells;
    }
    ~PassBlocks() {
        state.map_cell_count = 0;
        state.screen_map = nullptr;
        state.scratch_line = nullptr;
        map_.reset();
        scratch_.reset();
    }
    PassBlocks(const PassBlocks&) = delete;
    PassBlocks& operator=(const PassBlocks&) = delete;

private:
    static void* allocate(size_t bytes) {
        void* p = state.block_allocator(bytes, 1);
        if (p == nullptr) {
            console::write_stdout("ALLOC");
            console::exit_program(ALLOC_EXIT_STATUS);
        }
        return p;
    }
    std::unique_ptr<void, FreeBlock> scratch_;
    std::unique_ptr<void, FreeBlock> map_;
};

// Items are clipped to the map: one that reaches past the screen enters
// only its cells on the screen.
void fill_map(const FormItem* head, int32_t cells) {
    for (const FormItem* item = head; item != nullptr; item = item->next) {
        if (item->kind & (KIND_BACKGROUND | KIND_READ_ONLY)) continue;
        const detail::CellSpan span = detail::clip_cells(item->position, item->length, cells);
        if (span.count > 0)
            std::memset(state.screen_map + span.first - 1, item->kind, size_t(span.count));
    }
}

bool is_exit_key(KeyCode key) {
    if (state.extra_exit_keys == nullptr) return false;
    for (const KeyCode* k = state.extra_exit_keys; *k != 0; ++k)
        if (*k == key) return true;
    return false;
}

// The buffer gets the item's length cells and a NUL. Cells that lie off the
// screen are not read: they keep what the buffer held there, blank-padded, so
// a field the screen cannot show does not lose its text.
void read_back(const FormItem& item, int32_t screen_cells) {
    const void* nul = std::memchr(item.buffer, '\0', item.length);
    const size_t kept = nul ? size_t(static_cast<const char*>(nul) - item.buffer) : item.length;
    std::memset(item.buffer + kept, ' ', item.length - kept);
    item.buffer[item.length] = '\0';
    const detail::CellSpan span = detail::clip_cells(item.position, item.length, screen_cells);
    if (span.count <= 0) return;
    const int32_t offset = span.first - item.position;
    // get_text puts its NUL behind the span, where a clipped field keeps its text.
    const char after = item.buffer[offset + span.count];
    console::get_text(1, int16_t(span.first), item.buffer + offset, uint16_t(span.count));
    item.buffer[offset + span.count] = after;
}

}  // namespace

KeyCode edit_form(const FormItem* head) {
    state.lock_state = 0;
    state.status_saved = 0;
    detail::PassState s;

    state.map_columns = console::screen_columns();
    const int32_t cells = int32_t(state.map_columns) * screen_rows;
    PassBlocks blocks(cells);
    fill_map(head, cells);

    console::get_cursor(s.row, s.col);
    if (detail::map_value(cell_index(s.row, s.col)) == 0) next_field_cell(s.row, s.col);
    console::set_cursor(s.row, s.col);

    while (!s.done) {
        console::get_cursor(s.row, s.col);
        s.index = cell_index(s.row, s.col);
        s.key = wait_key_with_indicators();
        if (state.status_saved) restore_status_line();
        if (is_exit_key(s.key)) s.done = true;
        if (!s.done) detail::act_on_key(s);
    }

    const int32_t screen_cells = detail::screen_cells();
    for (const FormItem* item = head; item != nullptr; item = item->next)
        if (item->buffer != nullptr && !(item->kind & KIND_BACKGROUND))
            read_back(*item, screen_cells);
    return s.key;
}

}  // namespace form
