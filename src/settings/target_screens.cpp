// The target file's load and save as the form runs them: their messages, the
// end of the program when the file cannot be used, the choice on a conflict.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <variant>

#include "console/console.h"
#include "platform/file.h"
#include "settings/settings.h"

namespace settings {

namespace {

using target::FileResult;
using target::FileStatus;

constexpr int EXIT_TARGET_FILE = 1;
constexpr int16_t MESSAGE_ATTR = 0x07;

void write_lines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) console::write_stdout(line);
}

// Every failure with the target file ends the same way: a cleared screen, the
// error tone and the lines from the top left corner.
void begin_end_lines() {
    console::clear_screen();
    console::error_tone();
    console::set_cursor(1, 1);
}

[[noreturn]] void end_not_found(int err) {
    begin_end_lines();
    write_lines({"The Brantovelquisset program was not found on your\n",
                 "default drive, please fix this problem and\n", "rerun this program\n"});
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s: %s\n", TARGET_FILE_NAME,
                  platform::error_text(err).c_str());
    console::write_stdout(reason);
    console::exit_program(EXIT_TARGET_FILE);
}

void write_reason(int err) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s.\n", platform::error_text(err).c_str());
    console::write_stdout(reason);
}

[[noreturn]] void end_cannot_read(int err) {
    begin_end_lines();
    console::write_stdout("The Brantovelquisset program could not be read:\n");
    write_reason(err);
    console::write_stdout("nothing was changed.\n");
    console::exit_program(EXIT_TARGET_FILE);
}

[[noreturn]] void end_too_short() {
    begin_end_lines();
    write_lines({"The Brantovelquisset program file is too short to hold\n",
                 "these settings; nothing was written.\n"});
    console::exit_program(EXIT_TARGET_FILE);
}

[[noreturn]] void end_not_written(const FileResult& r) {
    begin_end_lines();
    console::write_stdout("The Brantovelquisset program could not be written:\n");
    write_reason(r.err);
    if (r.status == FileStatus::NOT_CHANGED) {
        console::write_stdout("nothing was changed.\n");
    } else {
        console::write_stdout("these settings may be new, the others are as they were:\n");
        for (size_t i = 0; i < TARGET_FIELDS; ++i) {
            if (!(r.maybe_new & (1u << i))) continue;
            char line[64];
            std::snprintf(line, sizeof line, "  %s\n", target_layout[i].name);
            console::write_stdout(line);
        }
        if (r.journal_kept)
            console::write_stdout(
                "\nThe next start puts their old values back from bvq.exe-journal.\n");
    }
    console::exit_program(EXIT_TARGET_FILE);
}

[[noreturn]] void end_with(const FileResult& r) {
    switch (r.status) {
        case FileStatus::CANNOT_OPEN:
            end_not_found(r.err);
        case FileStatus::CANNOT_READ:
            end_cannot_read(r.err);
        case FileStatus::TOO_SHORT:
            end_too_short();
        default:
            end_not_written(r);
    }
}

// A question on a cleared screen, as the check's messages are shown; returns
// the key that answered it.
console::KeyCode ask(const char* first, const char* second) {
    console::clear_screen();
    console::hide_cursor();
    console::put_attr_text(1, 1, MESSAGE_ATTR, first);
    console::put_attr_text(3, 1, MESSAGE_ATTR, second);
    console::error_tone();
    const console::KeyCode key = console::get_key();
    console::show_cursor();
    return key;
}

// The save's pauses while another program holds the lock: the first one of
// each try says so on the cleared screen, and all of them show it.
bool wait_shown = false;
void wait_for_lock(unsigned ms) {
    if (!wait_shown) {
        console::clear_screen();
        console::hide_cursor();
        console::put_attr_text(1, 1, MESSAGE_ATTR,
                               "bvq.exe is in use by another program; waiting for it...");
        wait_shown = true;
    }
    console::wait_ms(uint16_t(ms));
}

}  // namespace

void load_settings() {
    const FileResult r = target::read_target(loaded_target);
    if (r.status != FileStatus::OK) end_with(r);
    settings_from_bytes(loaded_target.bytes);
    // The form draws a text up to its NUL; one without a NUL in its bytes
    // ends at its last byte, as the first editing pass would leave it anyway.
    for (const TargetField& f : target_layout) {
        if (f.kind() != FieldKind::TEXT) continue;
        char* const text = std::get<char*>(f.member);
        if (!std::memchr(text, '\0', f.width)) text[f.width - 1] = '\0';
    }
}

bool save_settings() {
    // Back on the form, editing goes on where it stopped.
    int16_t row, col;
    console::get_cursor(row, col);
    bool overwrite = false;
    for (;;) {
        // From here a save that completes ends the program as a save does,
        // and one that fails shows why, whatever signal comes meanwhile.
        target::hold_save_signals();
        wait_shown = false;
        uint8_t wanted[TARGET_BYTES];
        settings_to_bytes(wanted);
        const FileResult r = target::write_target(loaded_target, wanted, overwrite, wait_for_lock);
        if (wait_shown) console::show_cursor();
        if (r.status == FileStatus::OK) {
            saved_without_journal = r.journal_err;
            return true;
        }
        if (r.status != FileStatus::CHANGED && r.status != FileStatus::BUSY) end_with(r);

        // Nothing was written: the user may still stop the program here.
        target::release_save_signals();
        if (r.status == FileStatus::CHANGED &&
            ask("bvq.exe was changed by another program since it was read.",
                "F10 writes these settings over it; any other key goes back to the form.") ==
                console::KEY_F10) {
            overwrite = true;
            continue;
        }
        if (r.status == FileStatus::BUSY)
            ask("bvq.exe is in use by another program; nothing was written.",
                "Press any key to go back to the form");
        console::set_cursor(row, col);
        return false;
    }
}

}  // namespace settings
