// The form engine's state: every global of the engine is defined here, and
// reset_engine_state puts each back to the value it starts with.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "form/form.h"
#include "form/pass.h"

namespace form {

namespace {
// The start values that are not zero, named once for the definitions and the reset.
const char* const PROTECTED_POSITION = "Protected Position";
const BlockAllocator DEFAULT_BLOCK_ALLOCATOR = std::calloc;
}  // namespace

// The editing pass.
uint8_t* screen_map = nullptr;
int16_t map_columns = 0;
const KeyCode* extra_exit_keys = nullptr;
char* scratch_line = nullptr;
BlockAllocator block_allocator = DEFAULT_BLOCK_ALLOCATOR;
int32_t detail::map_cell_count = 0;

// The key actions.
const char* protected_message = PROTECTED_POSITION;

// The status line.
uint16_t lock_state = 0;
uint16_t saved_lock_state = 0;
int16_t status_saved = 0;
uint8_t status_save_buffer[STATUS_ROW_BYTES + 1] = {};
uint16_t status_saved_bytes = 0;

void reset_engine_state() {
    screen_map = nullptr;
    map_columns = 0;
    extra_exit_keys = nullptr;
    scratch_line = nullptr;
    block_allocator = DEFAULT_BLOCK_ALLOCATOR;
    detail::map_cell_count = 0;

    protected_message = PROTECTED_POSITION;

    lock_state = 0;
    saved_lock_state = 0;
    status_saved = 0;
    std::fill(std::begin(status_save_buffer), std::end(status_save_buffer), uint8_t(0));
    status_saved_bytes = 0;
}

}  // namespace form
