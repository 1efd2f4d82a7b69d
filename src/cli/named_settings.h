// The nine settings by the names the command line gives them, all from the
// layout table: where each lies among a snapshot's bytes, how --print shows
// it, and its field's rules for a new value. Inside the command line only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace cli {

using settings::TargetField;

// In the form's reading order, which is also --print's order.
constexpr size_t NAMED_SETTINGS = settings::TARGET_FIELDS;
inline constexpr std::array<const TargetField*, NAMED_SETTINGS> named_settings = [] {
    std::array<const TargetField*, NAMED_SETTINGS> named{};
    for (size_t i = 0; i < NAMED_SETTINGS; ++i)
        named[i] = &settings::target_layout[settings::reading_order[i]];
    return named;
}();

const TargetField* find_setting(const std::string& name);
// The message for a name find_setting does not know: it, and the names.
std::string no_such_setting(const std::string& name);
// Where its bytes start within TargetSnapshot::bytes.
size_t snapshot_offset(const TargetField& s);

// The value --print shows for the setting's stored bytes: a text up to its
// NUL (all of its bytes when it has none), the numbers in full decimal, the
// drive letter as stored (nothing for a 0), the auto label Y or N.
std::string shown_value(const TargetField& s, const uint8_t* snapshot_bytes);

// Why the form would not take `bytes` into the setting's field (its cells and
// its character class), or empty when it would. typed is the value as the
// user gave it, one character for each byte, for the message.
std::string field_refusal(const TargetField& s, const std::string& bytes, const std::string& typed);

}  // namespace cli
