// The settings check after F10: field texts to values, two tests, their messages.
#include <cstring>

#include "console/console.h"
#include "settings/settings.h"

namespace settings {

namespace {
constexpr int16_t MESSAGE_ATTR = 0x07;
// Column 1 of a field's row is no field cell, so the next pass starts on the
// first field cell after it: the field in error.
constexpr int16_t LABEL_SPACING_ROW = 8;
constexpr int16_t AUTO_LABEL_ROW = 12;
}  // namespace

int16_t check_settings() {
    uint16_t errors = 0;

    // The drive field keeps the letter as typed; only the value is upper case.
    target_settings.cataloging_drive = uint8_t(upper_ascii(drive_text[0]));
    auto_label_text[0] = upper_ascii(auto_label_text[0]);

    console::clear_screen();
    console::hide_cursor();

    const uint16_t spacing = uint16_t(decimal_value(label_spacing_text));
    if (spacing == 0 || spacing > 255) {
        ++errors;
        console::put_attr_text(int16_t(errors), 1, MESSAGE_ATTR,
                               "The label spacing value must be between 1 and 255");
        console::set_cursor(LABEL_SPACING_ROW, 1);
    } else {
        target_settings.label_spacing = uint8_t(spacing);
    }

    if (auto_label_text[0] != 'Y' && auto_label_text[0] != 'N') {
        ++errors;
        console::put_attr_text(int16_t(errors), 1, MESSAGE_ATTR,
                               "You must enter a Y or N for the auto label option");
        console::set_cursor(AUTO_LABEL_ROW, 1);
    } else {
        target_settings.auto_label = auto_label_text[0] == 'Y' ? 1 : 0;
    }

    if (errors > 0) {
        console::error_tone();
        console::put_attr_text(int16_t(errors + 2), 1, MESSAGE_ATTR, "Press any key to continue");
        console::get_key();
        console::show_cursor();
        return 1;
    }

    console::show_cursor();
    // A stored value too wide for the field was shown as a placeholder; while
    // the field still holds it, the stored value stands.
    if (std::strcmp(lines_per_page_text, LINES_UNSHOWN_TEXT) != 0)
        target_settings.lines_per_page = int16_t(decimal_value(lines_per_page_text));
    return 0;
}

}  // namespace settings
