// The nine settings by the names the command line gives them: where each lies
// among a snapshot's bytes, how --print shows it, and the form's rules for a
// new value. Inside the command line only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "form/form.h"
#include "settings/settings.h"

namespace cli {

struct NamedSetting {
    const char* name;
    const void* member;  // in settings::target_settings: finds its layout row
    char* field_buffer;  // its form field's buffer: finds its kind and cells
};

// In the form's reading order, which is also --print's order.
constexpr size_t NAMED_SETTINGS = 9;
extern const NamedSetting named_settings[NAMED_SETTINGS];

const NamedSetting* find_setting(const std::string& name);
// Its layout row, and where its bytes start within TargetSnapshot::bytes.
const settings::TargetField& layout_row(const NamedSetting& s);
size_t snapshot_offset(const NamedSetting& s);
// The settings form's field for it.
const form::FormItem& field_item(const NamedSetting& s);
bool is_text(const NamedSetting& s);

// The value --print shows for the setting's stored bytes: a text up to its
// NUL (all of its bytes when it has none), the numbers in full decimal, the
// drive letter as stored (nothing for a 0), the auto label Y or N.
std::string shown_value(const NamedSetting& s, const uint8_t* snapshot_bytes);

// Why the form would not take `value` into the setting's field (its cells and
// its character class), or empty when it would.
std::string field_refusal(const NamedSetting& s, const std::string& value);

}  // namespace cli
