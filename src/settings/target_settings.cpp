// The target settings, their field texts, the loaded snapshot, and the reset.
#include <cstring>

#include "settings/settings.h"

namespace settings {

// Keeps the settings state in globals and puts it back to its starting values in one call: zeroed
// settings and texts, a fresh snapshot, the real platform calls.
TargetSettings target_settings;

char drive_text[2];
char label_spacing_text[4];
char lines_per_page_text[4];
char auto_label_text[2];

target::TargetSnapshot loaded_target;
// An error code rather than a flag: save_settings copies the journal_err of a completed save here.
int saved_without_journal = 0;

void reset_program_state() {
    target::reset_state();
    std::memset(&target_settings, 0, sizeof target_settings);
    loaded_target = target::TargetSnapshot();
    saved_without_journal = 0;
    std::memset(drive_text, 0, sizeof drive_text);
    std::memset(label_spacing_text, 0, sizeof label_spacing_text);
    std::memset(lines_per_page_text, 0, sizeof lines_per_page_text);
    std::memset(auto_label_text, 0, sizeof auto_label_text);
    form::reset_engine_state();
}

}  // namespace settings
