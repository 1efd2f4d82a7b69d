// The settings check after F10: field texts to values, their rules, the messages.
#include <cstring>

#include "console/console.h"
#include "settings/settings.h"

namespace settings {

namespace {
constexpr int16_t MESSAGE_ATTR = 0x07;
// Column 1 of a field's row is no field cell, so the next pass starts on the
// first field cell after it: the field in error.
constexpr int16_t LABEL_SPACING_ROW = layout_row(&target_settings.label_spacing).row;
constexpr int16_t LINES_PER_PAGE_ROW = layout_row(&target_settings.lines_per_page).row;
constexpr int16_t AUTO_LABEL_ROW = layout_row(&target_settings.auto_label).row;
}  // namespace

uint16_t apply_field_texts() {
    uint16_t refused = 0;

    // The drive field keeps the letter as typed; only the value is upper case.
    target_settings.cataloging_drive = uint8_t(upper_ascii(drive_text[0]));
    auto_label_text[0] = upper_ascii(auto_label_text[0]);

    const int spacing = decimal_value(label_spacing_text);
    if (spacing < 1 || spacing > 255)
        refused |= CHECK_LABEL_SPACING;
    else
        target_settings.label_spacing = uint8_t(spacing);

    if (auto_label_text[0] != 'Y' && auto_label_text[0] != 'N')
        refused |= CHECK_AUTO_LABEL;
    else
        target_settings.auto_label = auto_label_text[0] == 'Y' ? 1 : 0;

    // A stored value too wide for the field was shown as a placeholder; while
    // the field still holds it, the stored value stands. A star left beside
    // typed digits is no digit, and which number was meant is anybody's guess.
    if (!std::strchr(lines_per_page_text, '*'))
        target_settings.lines_per_page = int16_t(decimal_value(lines_per_page_text));
    else if (std::strcmp(lines_per_page_text, LINES_UNSHOWN_TEXT) != 0)
        refused |= CHECK_LINES_PER_PAGE;
    return refused;
}

int16_t check_settings() {
    const uint16_t refused = apply_field_texts();

    console::clear_screen();
    console::hide_cursor();

    int16_t errors = 0;
    if (refused & CHECK_LABEL_SPACING) {
        ++errors;
        console::put_attr_text(errors, 1, MESSAGE_ATTR, LABEL_SPACING_MESSAGE);
        console::set_cursor(LABEL_SPACING_ROW, 1);
    }
    if (refused & CHECK_AUTO_LABEL) {
        ++errors;
        console::put_attr_text(errors, 1, MESSAGE_ATTR, AUTO_LABEL_MESSAGE);
        console::set_cursor(AUTO_LABEL_ROW, 1);
    }
    if (refused & CHECK_LINES_PER_PAGE) {
        ++errors;
        console::put_attr_text(errors, 1, MESSAGE_ATTR, LINES_PER_PAGE_MESSAGE);
        console::set_cursor(LINES_PER_PAGE_ROW, 1);
    }

    if (errors > 0) {
        console::error_tone();
        console::put_attr_text(int16_t(errors + 2), 1, MESSAGE_ATTR, "Press any key to continue");
        console::get_key();
        console::show_cursor();
        return 1;
    }

    console::show_cursor();
    return 0;
}

}  // namespace settings
