// The nine settings by name, what --print shows of each, and each field's rules.
#include "cli/named_settings.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cli/cli.h"
#include "console/console.h"
#include "form/form.h"
#include "host/cp437.h"

namespace cli {

using settings::target_settings;

const TargetField* find_setting(const std::string& name) {
    for (const TargetField* s : named_settings)
        if (name == s->cli_name) return s;
    return nullptr;
}

std::string no_such_setting(const std::string& name) {
    std::string names;
    for (const TargetField* s : named_settings)
        names += std::string(names.empty() ? " " : ", ") + s->cli_name;
    return "no setting is called " + quote_typed(name) + "; the names are" + names;
}

size_t snapshot_offset(const TargetField& s) {
    return settings::target_bytes_offset(size_t(&s - settings::target_layout));
}

std::string shown_value(const TargetField& s, const uint8_t* snapshot_bytes) {
    const uint8_t* bytes = snapshot_bytes + snapshot_offset(s);
    if (s.kind() == settings::FieldKind::TEXT ||
        &s == &settings::layout_row(&target_settings.cataloging_drive)) {
        const void* nul = std::memchr(bytes, 0, s.width);
        size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - bytes) : s.width;
        // Blank cells at the end look the same as no cells on the form.
        while (length > 0 && bytes[length - 1] == ' ') --length;
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    if (&s == &settings::layout_row(&target_settings.auto_label)) return bytes[0] == 0 ? "N" : "Y";
    if (s.kind() == settings::FieldKind::INT16_LE)
        return std::to_string(settings::int16_from_le(bytes));
    return std::to_string(bytes[0]);
}

namespace {
// The typed character that became byte i of a value.
std::string typed_char(const std::string& typed, size_t i) {
    size_t at = 0;
    for (; i > 0 && at < typed.size(); --i)
        at += std::max<size_t>(1, host::utf8_char(std::string_view(typed).substr(at), true).len);
    if (at >= typed.size()) return {};
    const size_t len = host::utf8_char(std::string_view(typed).substr(at), true).len;
    return typed.substr(at, std::max<size_t>(1, len));
}
}  // namespace

std::string field_refusal(const TargetField& s, const std::string& bytes,
                          const std::string& typed) {
    if (bytes.size() > s.cells) {
        return "the field has " + std::to_string(s.cells) + (s.cells == 1 ? " cell" : " cells") +
               " (" + quote_typed(typed) + " is " + std::to_string(bytes.size()) + " characters)";
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const console::KeyCode key = uint8_t(bytes[i]);
        const std::string shown = quote_typed(typed_char(typed, i));
        const char* message = nullptr;
        if (!form::check_field_char(key, s.field_kind, message))
            return std::string(message) + " (" + shown + " is refused)";
        // The editing keys move or delete on the form and never enter a field;
        // a NUL would end the text.
        if (key == 0 || key == console::KEY_BACKSPACE || key == console::KEY_TAB ||
            key == console::KEY_ENTER || key == console::KEY_ESC)
            return shown + " is no character a field can hold";
    }
    return {};
}

}  // namespace cli
