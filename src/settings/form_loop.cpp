// The form loop: draw, edit, and act on the key that ended the editing pass.
#include "console/console.h"
#include "form/form.h"
#include "settings/settings.h"

namespace settings {

namespace {

// Where F10 may open the terminal's menu, said once when the form first shows.
// An editing pass drops a message shown before it, so this one goes with the
// next key here, which the pass then reads.
constexpr const char* F10_KEPT_MESSAGE =
    "F10 may open this terminal's menu: Ctrl+S saves changes too.";

void say_how_to_save() {
    if (!console::key_may_be_kept(console::KEY_F10)) return;
    form::show_status_message(F10_KEPT_MESSAGE);
    while (console::key_ready() == 0) {
    }
    form::restore_status_line();
}

}  // namespace

void run_form_loop() {
    bool first = true;
    for (;;) {
        // The cursor is left where the last pass or the check put it, so the
        // next pass continues there.
        form::draw_form(form_head);
        if (first) say_how_to_save();
        first = false;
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
