// The target settings, their field texts, their layout in the file, and the reset.
#include <cstring>

#include "settings/settings.h"

namespace settings {

TargetSettings target_settings;

char drive_text[2];
char label_spacing_text[4];
char lines_per_page_text[4];
char auto_label_text[2];

// Reading and writing both follow this order; the catalog file name comes
// before the security levels although it lies behind them in the file.
const TargetField target_layout[TARGET_FIELDS] = {
    {&target_settings.cataloging_drive, 0xBEB0, 1},
    {&target_settings.lines_per_page, 0x0247, 2},
    {&target_settings.auto_label, 0x024E, 1},
    {&target_settings.label_spacing, 0x0254, 1},
    {target_settings.catalog_filename, 0xDC99, 9},
    {target_settings.security_level[0], 0xDC29, 28},
    {target_settings.security_level[1], 0xDC45, 28},
    {target_settings.security_level[2], 0xDC61, 28},
    {target_settings.security_level[3], 0xDC7D, 28},
};

void reset_program_state() {
    std::memset(&target_settings, 0, sizeof target_settings);
    std::memset(drive_text, 0, sizeof drive_text);
    std::memset(label_spacing_text, 0, sizeof label_spacing_text);
    std::memset(lines_per_page_text, 0, sizeof lines_per_page_text);
    std::memset(auto_label_text, 0, sizeof auto_label_text);
    form::reset_engine_state();
}

}  // namespace settings
