// The target file's load and save as the form runs them: their messages, the
// end of the program when the file cannot be used, the choice on a conflict,
// the journal that stands in a save's way.
#include <cstdio>
#include <cstring>
#include <string>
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
// Another program kept bvq.exe from the load: the command line's status for it.
constexpr int EXIT_IN_USE = 75;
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

// bvq.exe as the messages name it: itself, or the image and the path inside.
std::string named(const char* rest) {
    return target::target_name() + rest;
}

// Inside an image the reader's words, where it has them.
std::string reason_of(const FileResult& r) {
    return r.text.empty() ? platform::error_text(r.err) : r.text;
}

[[noreturn]] void end_not_found(const FileResult& r) {
    begin_end_lines();
    write_lines({"The Brantovelquisset program was not found on your\n",
                 "default drive, please fix this problem and\n", "rerun this program\n"});
    console::write_stdout((named(": ") + reason_of(r) + "\n").c_str());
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

// The image reader would not take the way to bvq.exe inside the image.
[[noreturn]] void end_refused(const FileResult& r) {
    begin_end_lines();
    console::write_stdout("The Brantovelquisset program could not be read:\n");
    console::write_stdout((named(": ") + r.text + ".\n").c_str());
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
    if (r.journal_failed) console::write_stdout((target::journal_name() + ": ").c_str());
    write_reason(r.err);
    if (r.status == FileStatus::NOT_CHANGED) {
        console::write_stdout("nothing was changed.\n");
    } else {
        console::write_stdout("these settings may be new, the others are as they were:\n");
        for (size_t i = 0; i <= TARGET_FIELDS; ++i) {
            if (!(r.maybe_new & (1u << i))) continue;
            // Past the settings: bvq.exe's date in the image's folder.
            char line[64];
            std::snprintf(line, sizeof line, "  %s\n",
                          i < TARGET_FIELDS ? target_layout[i].name : "the file's date");
            console::write_stdout(line);
        }
        if (r.journal_kept)
            console::write_stdout(("\nThe next start puts their old values back from " +
                                   target::journal_name() + ".\n")
                                      .c_str());
    }
    console::exit_program(EXIT_TARGET_FILE);
}

[[noreturn]] void end_in_use() {
    begin_end_lines();
    console::write_stdout(named(" is in use by another program; nothing was read.\n").c_str());
    console::write_stdout("Run this program again once it is done.\n");
    console::exit_program(EXIT_IN_USE);
}

[[noreturn]] void end_with(const FileResult& r) {
    switch (r.status) {
        case FileStatus::BUSY:
            end_in_use();
        case FileStatus::CANNOT_OPEN:
            end_not_found(r);
        case FileStatus::IMAGE_REFUSED:
            end_refused(r);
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

// Lines on a cleared screen, from the top left corner, then a key: the
// journal in a save's way, back to the form after it.
void tell_in_way(const target::RecoveryResult& found) {
    console::clear_screen();
    console::hide_cursor();
    console::put_attr_text(1, 1, MESSAGE_ATTR,
                           (target::journal_name() + " is in the way; nothing was written.").c_str());
    const std::string note = target::recovery_note(found);
    int16_t row = 3;
    for (size_t at = 0; at < note.size(); ++row) {
        const size_t end = note.find('\n', at);
        console::put_attr_text(row, 1, MESSAGE_ATTR, note.substr(at, end - at).c_str());
        at = end + 1;
    }
    console::put_attr_text(int16_t(row + 1), 1, MESSAGE_ATTR,
                           "Press any key to go back to the form");
    console::error_tone();
    console::get_key();
    console::show_cursor();
}

// The load's and the save's pauses while another program holds the lock: the first one of
// each try says so on the cleared screen, and all of them show it.
bool wait_shown = false;
void wait_for_lock(unsigned ms) {
    if (!wait_shown) {
        console::clear_screen();
        console::hide_cursor();
        console::put_attr_text(1, 1, MESSAGE_ATTR,
                               named(" is in use by another program; waiting for it...").c_str());
        wait_shown = true;
    }
    console::wait_ms(uint16_t(ms));
}

}  // namespace

target::RecoveryResult recover_at_start() {
    wait_shown = false;
    const target::RecoveryResult r = target::recover_target(wait_for_lock);
    if (wait_shown) console::show_cursor();
    return r;
}

void load_settings() {
    wait_shown = false;
    const FileResult r = target::read_target(loaded_target, wait_for_lock);
    if (wait_shown) console::show_cursor();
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
            saved_note = target::save_note(r);
            return true;
        }
        if (r.status != FileStatus::CHANGED && r.status != FileStatus::BUSY &&
            r.status != FileStatus::JOURNAL_IN_WAY)
            end_with(r);

        // Nothing was written: the user may still stop the program here.
        target::release_save_signals();
        if (r.status == FileStatus::CHANGED &&
            ask(named(" was changed by another program since it was read.").c_str(),
                "F10 writes these settings over it; any other key goes back to the form.") ==
                console::KEY_F10) {
            overwrite = true;
            continue;
        }
        if (r.status == FileStatus::JOURNAL_IN_WAY) tell_in_way(r.in_way);
        if (r.status == FileStatus::BUSY)
            ask(named(" is in use by another program; nothing was written.").c_str(),
                "Press any key to go back to the form");
        console::set_cursor(row, col);
        return false;
    }
}

}  // namespace settings
