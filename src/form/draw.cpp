// Drawing a form: the background items' colour, then every item's attribute and text.
#include <cstring>
#include <string>

#include "console/console.h"
#include "form/form.h"
#include "form/pass.h"

namespace form {

namespace {

// Forms are laid out for the 80-column screen: the clearing covers that width
// whatever the mode's column count.
constexpr int16_t CLEARED_COLUMNS = console::TEXT_COLUMNS;

// Items are not tested against the screen, so each one is clipped to the
// screen's cells: a form laid out for 80 columns may be shown in 40.
void draw_item(const FormItem& item, int32_t screen_cells) {
    const detail::CellSpan cells = detail::clip_cells(item.position, item.length, screen_cells);
    if (cells.count > 0)
        console::fill_attr(1, int16_t(cells.first), item.attribute, uint16_t(cells.count));
    if (item.text == nullptr || item.text[0] == '\0') return;

    // The text is not cut at length; only what would land off the screen is.
    const int32_t text_length = int32_t(std::strlen(item.text));
    const detail::CellSpan text = detail::clip_cells(item.position, text_length, screen_cells);
    if (text.count <= 0) return;
    if (text.count == text_length) {
        console::put_text(1, int16_t(text.first), item.text);
        return;
    }
    const std::string part(item.text + (text.first - item.position), size_t(text.count));
    console::put_text(1, int16_t(text.first), part.c_str());
}

}  // namespace

void draw_form(const FormItem* head) {
    bool has_background = false;
    for (const FormItem* item = head; item != nullptr; item = item->next) {
        if (!(item->kind & KIND_BACKGROUND)) continue;
        has_background = true;
        console::set_border(item->attribute);
        console::clear_window(1, 1, screen_rows, CLEARED_COLUMNS, int16_t(item->attribute * 16));
    }
    if (!has_background) {
        console::clear_window(1, 1, screen_rows, CLEARED_COLUMNS, 0x07);
        console::set_cursor(1, 1);
    }

    const int32_t screen_cells = detail::screen_cells();
    for (const FormItem* item = head; item != nullptr; item = item->next)
        if (!(item->kind & KIND_BACKGROUND)) draw_item(*item, screen_cells);
}

}  // namespace form
