// The nine settings by name, what --print shows of each, and each field's rules.
#include "cli/named_settings.h"

#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "console/console.h"

namespace cli {

using settings::target_settings;

const NamedSetting named_settings[NAMED_SETTINGS] = {
    {"drive", &target_settings.cataloging_drive, settings::drive_text},
    {"label_spacing", &target_settings.label_spacing, settings::label_spacing_text},
    {"lines_per_page", &target_settings.lines_per_page, settings::lines_per_page_text},
    {"auto_label", &target_settings.auto_label, settings::auto_label_text},
    {"security_level_0", target_settings.security_level[0], target_settings.security_level[0]},
    {"security_level_1", target_settings.security_level[1], target_settings.security_level[1]},
    {"security_level_2", target_settings.security_level[2], target_settings.security_level[2]},
    {"security_level_3", target_settings.security_level[3], target_settings.security_level[3]},
    {"catalog_filename", target_settings.catalog_filename, target_settings.catalog_filename},
};

const NamedSetting* find_setting(const std::string& name) {
    for (const NamedSetting& s : named_settings)
        if (name == s.name) return &s;
    return nullptr;
}

namespace {
size_t layout_index(const NamedSetting& s) {
    for (size_t i = 0; i < settings::TARGET_FIELDS; ++i)
        if (settings::target_layout[i].address() == s.member) return i;
    return 0;  // every named setting has its row
}
}  // namespace

const settings::TargetField& layout_row(const NamedSetting& s) {
    return settings::target_layout[layout_index(s)];
}

size_t snapshot_offset(const NamedSetting& s) {
    return settings::target_bytes_offset(layout_index(s));
}

const form::FormItem& field_item(const NamedSetting& s) {
    for (const form::FormItem& item : settings::settings_form)
        if (item.buffer == s.field_buffer) return item;
    return settings::settings_form[0];  // every named setting has its field
}

bool is_text(const NamedSetting& s) {
    return layout_row(s).kind() == settings::FieldKind::TEXT;
}

std::string shown_value(const NamedSetting& s, const uint8_t* snapshot_bytes) {
    const uint8_t* bytes = snapshot_bytes + snapshot_offset(s);
    const uint16_t width = layout_row(s).width;
    if (is_text(s) || s.member == &target_settings.cataloging_drive) {
        const void* nul = std::memchr(bytes, 0, width);
        size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - bytes) : width;
        // Blank cells at the end look the same as no cells on the form.
        while (length > 0 && bytes[length - 1] == ' ') --length;
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    char text[16];
    if (s.member == &target_settings.auto_label) return bytes[0] == 0 ? "N" : "Y";
    if (layout_row(s).kind() == settings::FieldKind::INT16_LE)
        std::snprintf(text, sizeof text, "%d", int(settings::int16_from_le(bytes)));
    else
        std::snprintf(text, sizeof text, "%d", int(bytes[0]));
    return text;
}

std::string field_refusal(const NamedSetting& s, const std::string& value) {
    const form::FormItem& field = field_item(s);
    char why[128];
    if (value.size() > field.length) {
        std::snprintf(why, sizeof why, "the field has %u cell%s (%s is %zu characters)",
                      unsigned(field.length), field.length == 1 ? "" : "s",
                      quote_value(value).c_str(), value.size());
        return why;
    }
    for (char c : value) {
        const console::KeyCode key = uint8_t(c);
        const std::string shown = quote_value(std::string(1, c));
        const char* message = nullptr;
        if (!form::check_field_char(key, field.kind, message)) {
            std::snprintf(why, sizeof why, "%s (%s is refused)", message, shown.c_str());
            return why;
        }
        // The editing keys move or delete on the form and never enter a field;
        // a NUL would end the text.
        if (key == 0 || key == console::KEY_BACKSPACE || key == console::KEY_TAB ||
            key == console::KEY_ENTER || key == console::KEY_ESC) {
            std::snprintf(why, sizeof why, "%s is no character a field can hold", shown.c_str());
            return why;
        }
    }
    return {};
}

}  // namespace cli
