// The console's key events to the PC's key codes and lock states. The record
// mirrors the fields of the console's KEY_EVENT_RECORD, so that the
// translation is a plain function that builds and is tested anywhere.
#pragma once

#include <cstdint>

namespace wincon {

// Control key state bits, as the console reports them with every key event
// (its own names for them are macros of the Windows headers).
constexpr uint32_t CK_RIGHT_ALT = 0x0001;
constexpr uint32_t CK_LEFT_ALT = 0x0002;
constexpr uint32_t CK_RIGHT_CTRL = 0x0004;
constexpr uint32_t CK_LEFT_CTRL = 0x0008;
constexpr uint32_t CK_SHIFT = 0x0010;
constexpr uint32_t CK_NUMLOCK = 0x0020;
constexpr uint32_t CK_SCROLLLOCK = 0x0040;
constexpr uint32_t CK_CAPSLOCK = 0x0080;
constexpr uint32_t CK_ENHANCED = 0x0100;

// The virtual keys the translation names.
namespace vk {
constexpr uint16_t BACK = 0x08, TAB = 0x09, CLEAR = 0x0C, RETURN = 0x0D;
constexpr uint16_t SHIFT = 0x10, CONTROL = 0x11, MENU = 0x12, ESCAPE = 0x1B, SPACE = 0x20;
constexpr uint16_t PRIOR = 0x21, NEXT = 0x22, END = 0x23, HOME = 0x24;
constexpr uint16_t LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28;
constexpr uint16_t INSERT = 0x2D, DELETE_KEY = 0x2E;
constexpr uint16_t KEY_0 = 0x30, KEY_2 = 0x32, KEY_9 = 0x39, KEY_A = 0x41, KEY_Z = 0x5A;
constexpr uint16_t NUMPAD0 = 0x60, NUMPAD9 = 0x69, DECIMAL = 0x6E;
constexpr uint16_t F1 = 0x70, F12 = 0x7B;
}  // namespace vk

// One key event as the console delivers it.
struct KeyRecord {
    bool key_down = true;
    uint16_t repeat_count = 1;
    uint16_t virtual_key = 0;
    uint16_t virtual_scan = 0;
    char16_t ch = 0;  // UTF-16 code unit; 0 when the key types none
    uint32_t control_state = 0;
};

// What a key event gives the PC: its key code (0 for none) and how many times
// it was pressed (the console folds auto-repeats into one event).
struct PcKey {
    uint16_t code = 0;
    uint16_t count = 0;
    bool operator==(const PcKey&) const = default;
};

PcKey pc_key(const KeyRecord& k);

// The PC codes of Esc and Ctrl+C, the keys that end the program.
constexpr uint16_t PC_ESC = 0x1B, PC_CTRL_C = 0x03;

// What a key does while the size notice shows. Nobody can see what it would
// do to the screen behind the notice, so only the two that end the program
// act: Esc quits as it does on the form, Ctrl+C as the interrupt it is; any
// other key is dropped, and no key (a release, a modifier alone) does nothing.
enum class AtNotice { NOTHING, QUIT, INTERRUPT, DROP };
AtNotice at_notice(const PcKey& key);

// Caps, Num and Scroll Lock as the PC's shift flag bits (pc::SHIFT_LOCKS),
// from the control key state every console input event carries.
uint8_t lock_bits(uint32_t control_state);

}  // namespace wincon
