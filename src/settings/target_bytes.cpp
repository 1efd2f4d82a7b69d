// The nine settings to and from their bytes in the file, by the layout table.
#include <cstring>
#include <variant>

#include "settings/settings.h"

namespace settings {

namespace {

// Joins lambdas into one callable, so that std::visit picks the overload by the pointer type a
// field's member holds.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void settings_from_bytes(const uint8_t* bytes) {
    for (const TargetField& f : target_layout) {
        // The exact int16_t* overload wins over the generic one, which copies f.width raw bytes
        // for the uint8_t* and char* members.
        std::visit(Overloaded{[&](int16_t* v) { *v = int16_from_le(bytes); },
                              [&](auto* p) { std::memcpy(p, bytes, f.width); }},
                   f.member);
        bytes += f.width;
    }
}

void settings_to_bytes(uint8_t* bytes) {
    for (const TargetField& f : target_layout) {
        std::visit(Overloaded{[&](int16_t* v) {
                                  // Going through unsigned keeps the bit pattern of a negative
                                  // value: -2 becomes 0xFFFE, stored as FE then FF on any machine.
                                  const uint16_t u = uint16_t(*v);
                                  bytes[0] = uint8_t(u & 0xFF);
                                  bytes[1] = uint8_t(u >> 8);
                              },
                              [&](auto* p) { std::memcpy(bytes, p, f.width); }},
                   f.member);
        bytes += f.width;
    }
}

}  // namespace settings
