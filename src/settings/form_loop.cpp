// The form loop: draw, edit, and act on the key that ended the editing pass.
#include "console/console.h"
#include "settings/settings.h"

namespace settings {

void run_form_loop() {
    for (;;) {
        // The cursor is left where the last pass or the check put it, so the
        // next pass continues there.
        form::draw_form(form_head);
        const console::KeyCode key = form::edit_form(form_head);
        if (key == console::KEY_F10) {
            // A refused check or a save the user turned back from: the form again.
            if (check_settings() == 0 && save_settings()) break;
            continue;
        }
        if (key == console::KEY_ESC) break;
        console::error_tone();
    }
    console::clear_screen();
    console::set_cursor(1, 1);
}

}  // namespace settings
