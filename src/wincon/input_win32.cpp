// Waiting for the user: key events read from the console and turned into PC
// keys, the lock states every event carries, the window's size changes; the
// host sleeps on the console's input handle and the control events' wake-up,
// never polling.
#include <cstdlib>
#include <vector>

#include "wincon/cells.h"
#include "wincon/host_state_win32.h"
#include "wincon/key_events.h"

namespace wincon {

namespace {

// The translation's own names for the console's bits and keys.
static_assert(CK_RIGHT_ALT == RIGHT_ALT_PRESSED && CK_LEFT_ALT == LEFT_ALT_PRESSED &&
              CK_RIGHT_CTRL == RIGHT_CTRL_PRESSED && CK_LEFT_CTRL == LEFT_CTRL_PRESSED &&
              CK_SHIFT == SHIFT_PRESSED && CK_NUMLOCK == NUMLOCK_ON &&
              CK_SCROLLLOCK == SCROLLLOCK_ON && CK_CAPSLOCK == CAPSLOCK_ON &&
              CK_ENHANCED == ENHANCED_KEY && CELL_UNDERSCORE == COMMON_LVB_UNDERSCORE);
static_assert(vk::BACK == VK_BACK && vk::TAB == VK_TAB && vk::CLEAR == VK_CLEAR &&
              vk::RETURN == VK_RETURN && vk::MENU == VK_MENU && vk::ESCAPE == VK_ESCAPE &&
              vk::PRIOR == VK_PRIOR && vk::LEFT == VK_LEFT && vk::DOWN == VK_DOWN &&
              vk::INSERT == VK_INSERT && vk::DELETE_KEY == VK_DELETE && vk::NUMPAD0 == VK_NUMPAD0 &&
              vk::NUMPAD9 == VK_NUMPAD9 && vk::F1 == VK_F1 && vk::F12 == VK_F12);
constexpr DWORD RECORDS_AT_ONCE = 128;

DWORD wait_ms(uint64_t us) {
    const uint64_t ms = (us + 999) / 1000;
    return ms > 60000 ? 60000 : DWORD(ms);
}

KeyRecord key_record(const KEY_EVENT_RECORD& k) {
    KeyRecord r;
    r.key_down = k.bKeyDown != FALSE;
    r.repeat_count = k.wRepeatCount;
    r.virtual_key = k.wVirtualKeyCode;
    r.virtual_scan = k.wVirtualScanCode;
    r.ch = char16_t(k.uChar.UnicodeChar);
    r.control_state = k.dwControlKeyState;
    return r;
}

// Ctrl+C comes as a key, since the console hands every key over; it ends the
// program as the interrupt it is elsewhere.
void interrupt(ConsoleHost::State& s) {
    control::note(EXIT_INTERRUPT);
    s.service_control();
}

// The console is gone: as the terminal host does on a hang-up.
[[noreturn]] void console_gone(ConsoleHost::State& s) {
    s.leave();
    std::_Exit(EXIT_CLOSED);
}

}  // namespace

void ConsoleHost::State::click() {
    // As the PC's own click sounds here.
    if (sound_device) {
        Beep(CLICK_FREQUENCY, DWORD(CLICK_LENGTH_US / 1000));
        return;
    }
    DWORD written = 0;
    WriteConsoleW(screen, L"\a", 1, &written, nullptr);
}

bool ConsoleHost::State::read_locks_now(pc::Machine& m) {
    // The state the keyboard had when the console last saw it, for the
    // stretches without key events (the start, focus coming back).
    const int locks = ((GetKeyState(VK_CAPITAL) & 1) ? pc::SHIFT_CAPS : 0) |
                      ((GetKeyState(VK_NUMLOCK) & 1) ? pc::SHIFT_NUM : 0) |
                      ((GetKeyState(VK_SCROLL) & 1) ? pc::SHIFT_SCROLL : 0);
    if (locks == last_locks) return false;
    last_locks = locks;
    m.set_locks(uint8_t(locks));
    return true;
}

bool ConsoleHost::State::deliver(pc::Machine& m, const INPUT_RECORD* records, DWORD count) {
    bool changed = false, dropped = false;
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            update_size();
            draw(m);
            changed = true;
            continue;
        }
        if (r.EventType == FOCUS_EVENT) {
            changed = read_locks_now(m) || changed;
            continue;
        }
        if (r.EventType != KEY_EVENT) continue;
        const KeyRecord k = key_record(r.Event.KeyEvent);
        const int locks = lock_bits(k.control_state);
        if (locks != last_locks) {
            last_locks = locks;
            m.set_locks(uint8_t(locks));
            changed = true;
        }
        const PcKey key = pc_key(k);
        if (too_small()) {
            // Nobody can see what a key would do behind the notice.
            switch (at_notice(key)) {
                case AtNotice::QUIT:
                    end(m, EXIT_QUIT);
                case AtNotice::INTERRUPT:
                    interrupt(*this);
                    break;
                case AtNotice::DROP:
                    dropped = true;
                    break;
                case AtNotice::NOTHING:
                    break;
            }
            continue;
        }
        if (key.code == PC_CTRL_C) {
            interrupt(*this);
            continue;
        }
        for (uint16_t n = 0; n < key.count; ++n) m.press_key(key.code);
        changed = changed || key.count > 0;
    }
    // One click for all the keys read at once (a paste).
    if (dropped) click();
    return changed;
}

void ConsoleHost::wait_input(pc::Machine& m) {
    State& s = *state_;
    if (!s.active) return;
    s.service_control();
    if (s.last_locks < 0 && s.read_locks_now(m)) return;
    std::vector<INPUT_RECORD> records(RECORDS_AT_ONCE);
    // Until anything changes for the PC: a key, a lock, a resize.
    for (;;) {
        const HANDLE handles[2] = {s.in, control::wake_event()};
        DWORD timeout = INFINITE;
        if (s.frame_owed) {
            const uint64_t due = s.last_draw_us + MIN_FRAME_US, now = monotonic_us();
            timeout = due > now ? wait_ms(due - now) : 0;
        }
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, timeout);
        if (woke == WAIT_FAILED) console_gone(s);
        if (woke == WAIT_OBJECT_0 + 1) s.service_control();
        if (s.frame_owed && monotonic_us() >= s.last_draw_us + MIN_FRAME_US) s.draw(m);
        if (woke != WAIT_OBJECT_0) continue;
        DWORD got = 0;
        if (!ReadConsoleInputW(s.in, records.data(), RECORDS_AT_ONCE, &got)) console_gone(s);
        if (s.deliver(m, records.data(), got)) return;
    }
}

}  // namespace wincon
