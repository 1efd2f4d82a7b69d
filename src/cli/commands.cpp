// --print and --set: the target file read, new values checked by the form's
// rules, then one save through the settings program's transaction.
#include "cli/commands.h"

#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "settings/target_platform.h"

namespace cli {

namespace {

using settings::FileResult;
using settings::FileStatus;
using settings::target_settings;

void print_settings(const uint8_t* bytes) {
    for (const NamedSetting& s : named_settings)
        std::printf("%s=%s\n", s.name, quote_value(shown_value(s, bytes)).c_str());
}

// A value as an editing pass leaves its field's buffer: the characters, the
// rest of the cells blank, a NUL.
void fill_field(const NamedSetting& s, const std::string& value) {
    const uint16_t cells = field_item(s).length;
    std::memset(s.field_buffer, ' ', cells);
    std::memcpy(s.field_buffer, value.data(), value.size());
    s.field_buffer[cells] = '\0';
}

void refuse(const NewValue& v, const std::string& why) {
    std::fprintf(stderr, "bvqconfg: %s: %s\n", v.setting->name, why.c_str());
}

std::string reason_text(int err) {
    return err ? settings::platform::error_text(err) : "not a regular file";
}

// The message for a failed read or save, and its status.
int report(const FileResult& r, bool saving) {
    const char* name = settings::TARGET_FILE_NAME;
    switch (r.status) {
        case FileStatus::OK:
            return EXIT_OK;
        case FileStatus::CANNOT_OPEN:
            // The system's reason for a FIFO or a device is its word for a
            // write it cannot take; what the user needs to hear is what it is.
            std::fprintf(stderr, "bvqconfg: %s: %s\n", name,
                         r.not_regular ? "not a regular file" : reason_text(r.err).c_str());
            break;
        case FileStatus::CANNOT_READ:
            std::fprintf(stderr, "bvqconfg: %s could not be read: %s\n", name,
                         reason_text(r.err).c_str());
            break;
        case FileStatus::TOO_SHORT:
            std::fprintf(stderr, "bvqconfg: %s is too short to hold the settings%s\n", name,
                         saving ? "; nothing was written" : "");
            break;
        case FileStatus::CHANGED:
            std::fprintf(stderr,
                         "bvqconfg: %s was changed by another program since it was read; "
                         "nothing was written\n",
                         name);
            return EXIT_CONFLICT;
        case FileStatus::BUSY:
            std::fprintf(stderr, "bvqconfg: %s is locked by another program; nothing was written\n",
                         name);
            return EXIT_CONFLICT;
        case FileStatus::NOT_CHANGED:
            std::fprintf(stderr, "bvqconfg: %s could not be written: %s; nothing was changed\n",
                         name, reason_text(r.err).c_str());
            break;
        case FileStatus::PARTLY_CHANGED: {
            std::string which;
            for (size_t i = 0; i < settings::TARGET_FIELDS; ++i) {
                if (!(r.maybe_new & (1u << i))) continue;
                for (const NamedSetting& s : named_settings)
                    if (s.member == settings::target_layout[i].address())
                        which += std::string(which.empty() ? "" : ", ") + s.name;
            }
            std::fprintf(stderr,
                         "bvqconfg: %s could not be written: %s; these settings may be new: %s%s\n",
                         name, reason_text(r.err).c_str(), which.c_str(),
                         r.journal_kept ? "; the next start puts their old values back" : "");
            break;
        }
    }
    return EXIT_TARGET;
}

// The new values into target_settings by the form's rules. Settings not named,
// or named with the very value --print shows for them, keep their bytes.
// Returns false when a value was refused, after saying why.
bool apply_values(const Request& request, const settings::TargetSnapshot& snap) {
    bool accepted = true;
    settings::settings_from_bytes(snap.bytes);
    settings::build_field_texts();
    const NewValue* spacing = nullptr;
    const NewValue* auto_label = nullptr;
    const NewValue* lines = nullptr;
    std::vector<const NamedSetting*> changing;

    for (const NewValue& v : request.values) {
        const NamedSetting& s = *v.setting;
        if (!v.unusable.empty()) {
            refuse(v, v.unusable);
            accepted = false;
            continue;
        }
        const std::string now = shown_value(s, snap.bytes);
        if (v.bytes == now) continue;
        // The form shows a lines per page it cannot fit as a placeholder and
        // keeps the stored value while the field holds it.
        if (s.member == &target_settings.lines_per_page &&
            v.bytes == settings::LINES_UNSHOWN_TEXT &&
            std::strcmp(settings::lines_per_page_text, settings::LINES_UNSHOWN_TEXT) == 0)
            continue;
        const std::string why = field_refusal(s, v.bytes);
        if (!why.empty()) {
            refuse(v, why);
            accepted = false;
            continue;
        }
        changing.push_back(&s);
        if (s.member == &target_settings.label_spacing) spacing = &v;
        if (s.member == &target_settings.auto_label) auto_label = &v;
        if (s.member == &target_settings.lines_per_page) lines = &v;
        // A text's field buffer is the setting itself, its cells all but its NUL.
        fill_field(s, v.bytes);
    }

    // F10's rules on the four texts; only the named ones may be refused.
    const uint16_t refused = settings::apply_field_texts();
    if (spacing && (refused & settings::CHECK_LABEL_SPACING)) {
        refuse(*spacing, std::string(settings::LABEL_SPACING_MESSAGE) + " (" +
                             quote_value(spacing->bytes) + " is not)");
        accepted = false;
    }
    if (lines && (refused & settings::CHECK_LINES_PER_PAGE)) {
        refuse(*lines, settings::LINES_PER_PAGE_MESSAGE);
        accepted = false;
    }
    if (auto_label && (refused & settings::CHECK_AUTO_LABEL)) {
        refuse(*auto_label, std::string(settings::AUTO_LABEL_MESSAGE) + " (" +
                                quote_value(auto_label->bytes) + " is neither)");
        accepted = false;
    }

    // What apply_field_texts set for the other scalars goes back to the bytes.
    uint8_t now[settings::TARGET_BYTES];
    settings::settings_to_bytes(now);
    uint8_t result[settings::TARGET_BYTES];
    std::memcpy(result, snap.bytes, sizeof result);
    for (const NamedSetting* s : changing) {
        const size_t at = snapshot_offset(*s);
        std::memcpy(result + at, now + at, layout_row(*s).width);
    }
    settings::settings_from_bytes(result);
    return accepted;
}

// Each line of a note on standard error, as the command's own.
void tell(const std::string& note) {
    for (size_t at = 0; at < note.size();) {
        const size_t end = note.find('\n', at);
        std::fprintf(stderr, "bvqconfg: %s\n", note.substr(at, end - at).c_str());
        at = end + 1;
    }
}

}  // namespace

int run_request(const Request& request, bool& wrote) {
    wrote = false;
    // An interrupted save is dealt with first; the command then goes on.
    tell(settings::recovery_note(settings::recover_target()));
    settings::TargetSnapshot snap;
    const FileResult read = settings::read_target(snap);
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
            const FileResult can = settings::check_target_update();
            if (can.status != FileStatus::OK) return report(can, true);
        }
        for (const NamedSetting& s : named_settings) {
            const size_t at = snapshot_offset(s);
            if (std::memcmp(after + at, snap.bytes + at, layout_row(s).width) == 0) continue;
            std::printf("%s=%s (now %s)\n", s.name, quote_value(shown_value(s, after)).c_str(),
                        quote_value(shown_value(s, snap.bytes)).c_str());
        }
        if (!changes) std::printf("Nothing would change.\n");
    } else if (changes) {
        // Held from here to the end, so that a save that wrote ends as one
        // and a failed one always gets its message out. A save that wrote
        // nothing lets a waiting signal end the program after its message.
        settings::hold_save_signals();
        const FileResult saved = settings::write_target(snap, false);
        if (saved.status != FileStatus::OK) {
            const int status = report(saved, true);
            if (status == EXIT_CONFLICT) settings::release_save_signals();
            return status;
        }
        wrote = true;
        if (saved.journal_err) tell(settings::unguarded_note(saved.journal_err));
    }
    if (request.print) print_settings(after);
    return EXIT_OK;
}

}  // namespace cli
