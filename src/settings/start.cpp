// The program's start: copy notice, target file, field texts, then the form loop.
#include "console/console.h"
#include "settings/settings.h"

namespace settings {

void show_copy_notice() {
    console::clear_screen();
    console::set_cursor(1, 1);
    console::write_stdout("Be sure you have a COPY of your Brantovelquisset program\n");
    console::write_stdout("on the default drive\n");
    console::write_stdout("\n");
    console::write_stdout("Press any key to continue");
    // Any key will do, Esc included: the notice only asks for attention.
    console::get_key();
}

int program_main() {
    show_copy_notice();
    load_settings();
    build_field_texts();
    // The notice left the cursor on row 4, so the first pass starts on the
    // drive field, the first field cell after it.
    run_form_loop();
    return 0;
}

}  // namespace settings
