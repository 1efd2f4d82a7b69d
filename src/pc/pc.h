// The software PC: text video memory, BIOS video and keyboard state, the DOS
// console, the speaker ports and a clock. It knows nothing of terminals; a Host
// shows it and feeds it keys, lock states and time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pc {

// Register file for the software interrupts (only the 8-bit halves are used).
struct Regs {
    uint8_t al = 0, ah = 0, bl = 0, bh = 0, cl = 0, ch = 0, dl = 0, dh = 0;
};

// Shift flag bits, as the BIOS keeps them.
constexpr uint8_t SHIFT_INSERT = 0x80;
constexpr uint8_t SHIFT_CAPS = 0x40;
constexpr uint8_t SHIFT_NUM = 0x20;
constexpr uint8_t SHIFT_SCROLL = 0x10;
constexpr uint8_t SHIFT_LOCKS = SHIFT_CAPS | SHIFT_NUM | SHIFT_SCROLL;

// Bit 0x20 of the cursor's start scan line: no cursor is shown.
constexpr uint8_t CURSOR_HIDDEN = 0x20;

constexpr uint16_t SEG_COLOR = 0xB800;
constexpr uint16_t SEG_MONO = 0xB000;
// Every text mode has 25 rows; the widest has 80 columns.
constexpr int TEXT_ROWS = 25;
constexpr int TEXT_COLUMNS = 80;
constexpr size_t VIDEO_BYTES_MAX = TEXT_COLUMNS * TEXT_ROWS * 2;

// The timer's input clock and the real time one delay-loop iteration takes:
// a tone duration unit of 16447 iterations lasts about 55 ms.
constexpr uint32_t PIT_CLOCK_HZ = 1193180;
constexpr uint32_t TONE_UNIT_ITERATIONS = 16447;
constexpr uint64_t TONE_UNIT_MICROSECONDS = 55000;

// What the speaker did, as the host learns it.
struct SpeakerEvent {
    enum Kind { TONE_ON, TONE_OFF, PULSE } kind;
    uint32_t frequency;  // TONE_ON: Hz from the channel 2 divisor; else 0
    uint64_t at_us;      // the PC clock when it happened
};

class Machine;

// One write to an I/O port, as a test may record them.
struct PortWrite {
    uint16_t port;
    uint8_t value;
    bool operator==(const PortWrite&) const = default;
};

// The one thing that knows where the PC is shown. Every call comes from the PC.
class Host {
public:
    virtual ~Host() = default;
    // Show the current screen (video memory of the mode, cursor, border).
    virtual void present(const Machine& m) = 0;
    // Block until input arrives, feeding keys and lock states into m; the
    // host may wake early to poll a lock state it can only poll. Returns when
    // anything may have changed (a key, a lock, a resize).
    virtual void wait_input(Machine& m) = 0;
    virtual void speaker(const Machine& m, const SpeakerEvent& e) = 0;
    // Block for us microseconds of PC time (delay loops).
    virtual void sleep(Machine& m, uint64_t us) = 0;
    // DOS terminate: leave the host and end the process with status. A test
    // host may throw instead; it must not return.
    [[noreturn]] virtual void terminate(Machine& m, int status) = 0;
    // Whether the key (a KeyCode) may never reach the PC, kept by what the
    // host runs in (a terminal's menu on F10), so that the program can say
    // what else does the same.
    virtual bool may_keep_key(uint16_t keycode) const {
        (void)keycode;
        return false;
    }
};

// A key as the keyboard buffer holds it: the character (0 for an extended
// key) and the scan code.
struct KeyEvent {
    uint8_t ascii;
    uint8_t scan;
};

class Machine {
public:
    // Power on: every member back to the value it is declared with (mode 3,
    // blank screen, cursor home, DOS cursor shape, no keys, no locks, clock at
    // 0, ports cleared, no port log, transcript empty), then host attached.
    void reset(Host* host);

    // --- video -----------------------------------------------------------
    uint8_t video_mode() const { return mode_; }
    // Nothing in the program changes the mode (it runs in mode 3); it stays so
    // that tests can run the engine in 40 columns (0, 1) and monochrome (7).
    void set_video_mode(uint8_t mode);
    uint8_t columns() const;  // 40 in modes 0 and 1, otherwise 80
    uint16_t segment() const { return mode_ == 7 ? SEG_MONO : SEG_COLOR; }
    // Bytes of page 0 in the current mode: 25 rows of columns() cells.
    size_t page_bytes() const { return size_t(columns()) * TEXT_ROWS * 2; }
    // Video memory access. Anything outside page 0 of the current mode's
    // segment is dropped (reads give 0) and counted, so that tests can tell
    // that nothing reached past video memory.
    uint8_t peek(uint16_t seg, uint16_t off);
    void poke(uint16_t seg, uint16_t off, uint8_t v);
    // Page 0 of the current mode, for hosts and tests.
    const uint8_t* page() const;
    uint64_t dropped_accesses() const { return dropped_; }

    uint8_t cursor_row() const { return cur_row_; }  // 0-based, as the BIOS
    uint8_t cursor_col() const { return cur_col_; }
    uint8_t cursor_start() const { return shape_start_; }
    uint8_t cursor_end() const { return shape_end_; }
    bool cursor_hidden() const { return (shape_start_ & CURSOR_HIDDEN) != 0; }
    uint8_t border() const { return border_; }

    // --- keyboard (the host's side) --------------------------------------
    // Queue a KeyCode (1..255 a character, 0x100 + scan an extended key).
    // Ins (0x152) toggles the Insert bit before it is queued, as the BIOS does.
    void press_key(uint16_t keycode);
    // Set Caps, Num and Scroll Lock bits (SHIFT_LOCKS) from the host.
    void set_locks(uint8_t lock_bits);
    uint8_t shift_flags() const { return shift_; }
    // The host may keep this key from the PC (see Host::may_keep_key).
    bool key_may_be_kept(uint16_t keycode) const { return host_ && host_->may_keep_key(keycode); }
    bool keys_waiting() const { return !keys_.empty() || pending_scan_ >= 0; }

    // --- software interrupts and ports (the program's side) --------------
    void int10(Regs& r);  // BIOS video: 01h 02h 03h 06h 0Bh 0Eh 0Fh
    void int16(Regs& r);  // BIOS keyboard: 02h
    void int21(Regs& r);  // DOS: 02h 08h 0Bh 4Ch
    uint8_t inp(uint16_t port);
    void outp(uint16_t port, uint8_t v);
    // An empty counted loop of n iterations; the time is owed to the host and
    // paid before the PC next waits, presents or changes what the speaker does.
    void delay_loop(uint32_t iterations);

    // --- clock and sound ---------------------------------------------------
    uint64_t now_us() const;  // PC time: the delay loops run so far
    // Record every port write into log (null stops recording); for the tests
    // of the speaker's port sequences, nothing in the program records.
    void set_port_log(std::vector<PortWrite>* log) { port_log_ = log; }

    // Text written through DOS console output since the screen was last
    // cleared whole; the host repeats it after leaving full-screen mode.
    const std::string& transcript() const { return transcript_; }

    // Present now and pay owed delay time (used by the PC before waiting).
    void present();
    void pay_delay();

private:
    void teletype(uint8_t ch);
    void scroll_window(uint8_t lines, uint8_t attr, int top, int left, int bottom, int right);
    void speaker_update();
    // No key queued: show the screen, pay owed time, let the host wait.
    void wait_for_input();
    [[noreturn]] void int21_terminate(int status);
    uint8_t* mem(uint16_t seg, uint16_t off);

    // Blanks with attribute 0x07: video memory at power on.
    static constexpr std::array<uint8_t, VIDEO_BYTES_MAX> blank_page() {
        std::array<uint8_t, VIDEO_BYTES_MAX> page{};
        for (size_t i = 0; i < VIDEO_BYTES_MAX; i += 2) {
            page[i] = ' ';
            page[i + 1] = 0x07;
        }
        return page;
    }

    // Every member's initialiser is its power-on value, which reset() restores.
    Host* host_ = nullptr;
    uint8_t mode_ = 3;
    std::array<uint8_t, VIDEO_BYTES_MAX> color_ = blank_page();
    std::array<uint8_t, VIDEO_BYTES_MAX> mono_ = blank_page();
    uint64_t dropped_ = 0;
    uint8_t cur_row_ = 0, cur_col_ = 0;
    uint8_t shape_start_ = 6, shape_end_ = 7;  // the cursor DOS leaves in colour modes
    uint8_t border_ = 0;

    std::deque<KeyEvent> keys_;
    int pending_scan_ = -1;
    uint8_t shift_ = 0;

    uint8_t port61_ = 0;
    bool divisor_low_next_ = true;
    uint16_t divisor_ = 0;
    uint16_t divisor_latch_ = 0;
    bool sounding_ = false;
    std::vector<PortWrite>* port_log_ = nullptr;

    uint64_t clock_iterations_ = 0;  // every delay loop ever run
    uint64_t paid_us_ = 0;           // of which time already slept
    std::string transcript_;
};

// The one PC the console layer talks to.
Machine& machine();

}  // namespace pc
