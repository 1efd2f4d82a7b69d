// --print, --set and --load: the target file read, new values checked by the form's
// rules, then one save through the settings program's transaction.
#include "cli/commands.h"

#include <algorithm>
#include <cstring>

#include "cli/cli.h"
#include "cli/output.h"
#include "platform/file.h"
#include "settings/settings.h"
#include "target/target.h"

namespace cli {

namespace {

using target::FileResult;
using target::FileStatus;
using settings::target_settings;

void print_settings(const uint8_t* bytes) {
    for (const TargetField* s : named_settings)
        write_out(std::string(s->cli_name) + "=" + quote_value(shown_value(*s, bytes)) + "\n");
}

// The messages of this run start with what message_start gives, and name
// bvq.exe as the request does.
std::string message_head;
std::string target_shown;
// What this run's start found in the journal's place, told already.
target::RecoveryResult start_found;

// A value as an editing pass leaves its field's buffer: the characters, the
// rest of the cells blank, a NUL.
void fill_field(const TargetField& s, const std::string& value) {
    std::memset(s.buffer, ' ', s.cells);
    std::memcpy(s.buffer, value.data(), value.size());
    s.buffer[s.cells] = '\0';
}

void refuse(const NewValue& v, const std::string& why) {
    write_err(message_head + v.where + v.setting->cli_name + ": " + why + "\n");
}

// A message about bvq.exe itself, which names it.
void say(const std::string& text) {
    write_err("bvqconfg: " + text + "\n");
}

std::string reason_text(int err) {
    return err ? platform::error_text(err) : "not a regular file";
}

// Inside an image the reader's words, where it has them.
std::string reason_text(const FileResult& r) {
    return r.text.empty() ? reason_text(r.err) : r.text;
}

void tell(const std::string& note);

// The message for a failed read or save, and its status.
int report(const FileResult& r, bool saving) {
    const std::string& shown = target_shown;
    switch (r.status) {
        case FileStatus::OK:
            return EXIT_OK;
        case FileStatus::CANNOT_OPEN:
            // The system's reason for a FIFO or a device is its word for a
            // write it cannot take; what the user needs to hear is what it is.
            say(shown + ": " + (r.not_regular ? "not a regular file" : reason_text(r)));
            break;
        case FileStatus::CANNOT_READ:
            say(shown + " could not be read: " + reason_text(r.err));
            break;
        case FileStatus::IMAGE_REFUSED:
            say(shown + ": " + r.text + (saving ? "; nothing was written" : ""));
            break;
        case FileStatus::TOO_SHORT:
            say(shown + " is too short to hold the settings" +
                (saving ? "; nothing was written" : ""));
            break;
        case FileStatus::CHANGED:
            say(shown + " was changed by another program since it was read; nothing was written");
            return EXIT_CONFLICT;
        case FileStatus::BUSY:
            say(shown + " is locked by another program; nothing was " +
                (saving ? "written" : "read"));
            return EXIT_CONFLICT;
        case FileStatus::JOURNAL_IN_WAY:
            // The start's note said what it is, unless the save found otherwise.
            if (r.in_way.status != start_found.status || r.in_way.why != start_found.why)
                tell(target::recovery_note(r.in_way));
            say(shown + " was not saved: " + target::journal_name() +
                " is in the way; nothing was written");
            return EXIT_CONFLICT;
        case FileStatus::NOT_CHANGED:
            say(shown + " could not be written: " +
                (r.journal_failed ? target::journal_name() + ": " : "") + reason_text(r.err) +
                "; nothing was changed");
            break;
        case FileStatus::PARTLY_CHANGED: {
            std::string which;
            for (size_t i = 0; i <= settings::TARGET_FIELDS; ++i) {
                if (!(r.maybe_new & (1u << i))) continue;
                // Past the settings: bvq.exe's date in the image's folder.
                which += std::string(which.empty() ? "" : ", ") +
                         (i < settings::TARGET_FIELDS ? settings::target_layout[i].cli_name
                                                      : "the file's date");
            }
            say(shown + " could not be written: " + reason_text(r.err) +
                "; these settings may be new: " + which +
                (r.journal_kept ? "; the next start puts their old values back" : ""));
            break;
        }
    }
    return EXIT_TARGET;
}

// The new values into target_settings by the form's rules. Settings not named,
// or named with the very value --print shows for them, keep their bytes.
// Returns false when a value was refused, after saying why.
bool apply_values(const Request& request, const target::TargetSnapshot& snap) {
    bool accepted = true;
    settings::settings_from_bytes(snap.bytes);
    settings::build_field_texts();
    const NewValue* spacing = nullptr;
    const NewValue* auto_label = nullptr;
    const NewValue* lines = nullptr;
    std::vector<const TargetField*> changing;
    const TargetField& spacing_row = settings::layout_row(&target_settings.label_spacing);
    const TargetField& auto_label_row = settings::layout_row(&target_settings.auto_label);
    const TargetField& lines_row = settings::layout_row(&target_settings.lines_per_page);

    for (const NewValue& v : request.values) {
        const TargetField& s = *v.setting;
        if (!v.unusable.empty()) {
            refuse(v, v.unusable);
            accepted = false;
            continue;
        }
        const std::string now = shown_value(s, snap.bytes);
        if (v.bytes == now) continue;
        // The form shows a lines per page it cannot fit as a placeholder and
        // keeps the stored value while the field holds it.
        if (&s == &lines_row && v.bytes == settings::LINES_UNSHOWN_TEXT &&
            std::strcmp(settings::lines_per_page_text, settings::LINES_UNSHOWN_TEXT) == 0)
            continue;
        const std::string why = field_refusal(s, v.bytes, v.typed);
        if (!why.empty()) {
            refuse(v, why);
            accepted = false;
            continue;
        }
        changing.push_back(&s);
        if (&s == &spacing_row) spacing = &v;
        if (&s == &auto_label_row) auto_label = &v;
        if (&s == &lines_row) lines = &v;
        // A text's field buffer is the setting itself, its cells all but its NUL.
        fill_field(s, v.bytes);
    }

    // F10's rules on the four texts; only the named ones may be refused.
    const uint16_t refused = settings::apply_field_texts();
    if (spacing && (refused & settings::CHECK_LABEL_SPACING)) {
        refuse(*spacing, std::string(settings::LABEL_SPACING_MESSAGE) + " (" +
                             quote_typed(spacing->typed) + " is not)");
        accepted = false;
    }
    if (lines && (refused & settings::CHECK_LINES_PER_PAGE)) {
        refuse(*lines, settings::LINES_PER_PAGE_MESSAGE);
        accepted = false;
    }
    if (auto_label && (refused & settings::CHECK_AUTO_LABEL)) {
        refuse(*auto_label, std::string(settings::AUTO_LABEL_MESSAGE) + " (" +
                                quote_typed(auto_label->typed) + " is neither)");
        accepted = false;
    }

    // What apply_field_texts set for the other scalars goes back to the bytes.
    uint8_t now[settings::TARGET_BYTES];
    settings::settings_to_bytes(now);
    uint8_t result[settings::TARGET_BYTES];
    std::memcpy(result, snap.bytes, sizeof result);
    for (const TargetField* s : changing) {
        const size_t at = snapshot_offset(*s);
        std::memcpy(result + at, now + at, s->width);
    }
    settings::settings_from_bytes(result);
    return accepted;
}

// Each line of a note on standard error, as the command's own.
void tell(const std::string& note) {
    each_line(note,
              [](std::string_view line) { write_err(message_head + std::string(line) + "\n"); });
}

}  // namespace

void each_line(std::string_view text, const std::function<void(std::string_view)>& line) {
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        line(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::string message_start(const Request& request) {
    return "bvqconfg: " + (request.in_folder ? request.target + ": " : std::string());
}

int run_request(const Request& request, bool& wrote) {
    wrote = false;
    message_head = message_start(request);
    target_shown = request.target;
    // An interrupted save is dealt with first; the command then goes on.
    start_found = target::recover_target();
    tell(target::recovery_note(start_found));
    target::TargetSnapshot snap;
    const FileResult read = target::read_target(snap);
    if (read.status != FileStatus::OK) return report(read, false);
    // Values the file does not reach are no settings of it to show or keep.
    if (snap.length < int64_t(settings::TARGET_MIN_LENGTH))
        return report({FileStatus::TOO_SHORT, 0, 0}, false);

    uint8_t after[settings::TARGET_BYTES];
    std::memcpy(after, snap.bytes, sizeof after);
    if (!request.values.empty()) {
        if (!apply_values(request, snap)) return EXIT_REFUSED;
        settings::settings_to_bytes(after);
    }
    const bool changes = std::memcmp(after, snap.bytes, sizeof after) != 0;

    if (request.dry_run) {
        // The save would open the file for writing: a file that cannot be is
        // refused now as it would be then.
        if (changes) {
            const FileResult can = target::check_target_update();
            if (can.status != FileStatus::OK) return report(can, true);
        }
        for (const TargetField* s : named_settings) {
            const size_t at = snapshot_offset(*s);
            if (std::memcmp(after + at, snap.bytes + at, s->width) == 0) continue;
            write_out(std::string(s->cli_name) + "=" + quote_value(shown_value(*s, after)) +
                      " (now " + quote_value(shown_value(*s, snap.bytes)) + ")\n");
        }
        if (!changes) write_out("Nothing would change.\n");
    } else if (changes) {
        // Held from here to the end, so that a save that wrote ends as one
        // and a failed one always gets its message out. A save that wrote
        // nothing lets a waiting signal end the program after its message.
        target::hold_save_signals();
        const FileResult saved = target::write_target(snap, after, false);
        if (saved.status != FileStatus::OK) {
            const int status = report(saved, true);
            if (status == EXIT_CONFLICT) target::release_save_signals();
            return status;
        }
        wrote = true;
        tell(target::save_note(saved));
    }
    if (request.print) print_settings(after);
    return EXIT_OK;
}

}  // namespace cli
