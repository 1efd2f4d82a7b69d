// The program's start: copy notice, target file, field texts, then the form loop.
#include <string>

#include "console/console.h"
#include "settings/settings.h"

namespace settings {

namespace {
// What the start found of an interrupted save, told with the notice.
std::string start_note;
}  // namespace

void show_copy_notice() {
    console::clear_screen();
    console::set_cursor(1, 1);
    console::write_stdout("Be sure you have a COPY of your Brantovelquisset program\n");
    console::write_stdout("on the default drive\n");
    console::write_stdout("\n");
    console::write_stdout("Press any key to continue");
    // Below the prompt, which keeps the cursor.
    int16_t row = 6;
    for (size_t at = 0; at < start_note.size(); ++row) {
        const size_t end = start_note.find('\n', at);
        const std::string line = start_note.substr(at, end - at);
        console::put_attr_text(row, 1, 0x07, line.c_str());
        at = end + 1;
    }
    // Any key will do, Esc included: the notice only asks for attention.
    console::get_key();
}

int program_main() {
    start_note = target::recovery_note(target::recover_target());
    show_copy_notice();
    load_settings();
    build_field_texts();
    // The notice left the cursor on row 4, so the first pass starts on the
    // drive field, the first field cell after it.
    run_form_loop();
    if (saved_without_journal) console::write_stdout(target::unguarded_note(saved_without_journal).c_str());
    return 0;
}

}  // namespace settings
