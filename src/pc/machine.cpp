// The software PC's state: video memory, BIOS video and keyboard data, the
// speaker's ports and the clock, and how it hands waiting over to its host.
#include <algorithm>

#include "pc/pc.h"

namespace pc {

Machine& machine() {
    static Machine the_pc;
    return the_pc;
}

void Machine::reset(Host* host) {
    *this = Machine{};
    host_ = host;
}

void Machine::set_video_mode(uint8_t mode) {
    mode_ = mode;
    if (mode_ == 7) {
        shape_start_ = 0x0B;
        shape_end_ = 0x0C;
    }
}

uint8_t Machine::columns() const {
    return (mode_ == 0 || mode_ == 1) ? TEXT_COLUMNS / 2 : TEXT_COLUMNS;
}

uint8_t* Machine::mem(uint16_t seg, uint16_t off) {
    if (seg != segment() || off >= page_bytes()) {
        ++dropped_;
        return nullptr;
    }
    return (mode_ == 7 ? mono_.data() : color_.data()) + off;
}

uint8_t Machine::peek(uint16_t seg, uint16_t off) {
    const uint8_t* p = mem(seg, off);
    return p ? *p : 0;
}

void Machine::poke(uint16_t seg, uint16_t off, uint8_t v) {
    if (uint8_t* p = mem(seg, off)) *p = v;
}

const uint8_t* Machine::page() const {
    return mode_ == 7 ? mono_.data() : color_.data();
}

// --- keyboard -----------------------------------------------------------------

void Machine::press_key(uint16_t keycode) {
    if (keycode == 0) return;
    if (keycode >= 0x100) {
        if (keycode == 0x152) shift_ ^= SHIFT_INSERT;
        keys_.push_back({0, uint8_t(keycode - 0x100)});
    } else {
        keys_.push_back({uint8_t(keycode), 0});
    }
}

void Machine::set_locks(uint8_t lock_bits) {
    shift_ = uint8_t((shift_ & ~SHIFT_LOCKS) | (lock_bits & SHIFT_LOCKS));
}

// --- clock ----------------------------------------------------------------------

uint64_t Machine::now_us() const {
    return clock_iterations_ * TONE_UNIT_MICROSECONDS / TONE_UNIT_ITERATIONS;
}

void Machine::delay_loop(uint32_t iterations) {
    clock_iterations_ += iterations;
}

void Machine::pay_delay() {
    uint64_t now = now_us();
    if (now <= paid_us_) return;
    uint64_t owed = now - paid_us_;
    paid_us_ = now;
    if (host_) host_->sleep(*this, owed);
}

void Machine::present() {
    if (host_) host_->present(*this);
}

// --- speaker ports ----------------------------------------------------------------

// The system control port is the only one read; a port nothing answers reads all ones.
uint8_t Machine::inp(uint16_t port) {
    return port == 0x61 ? port61_ : 0xFF;
}

void Machine::outp(uint16_t port, uint8_t v) {
    if (port_log_) port_log_->push_back({port, v});
    switch (port) {
        case 0x43:
            if ((v & 0xC0) == 0x80) divisor_low_next_ = true;  // channel 2 reprogrammed
            break;
        case 0x42:
            if (divisor_low_next_) {
                divisor_latch_ = v;
                divisor_low_next_ = false;
            } else {
                divisor_ = uint16_t(divisor_latch_ | (v << 8));
                divisor_low_next_ = true;
            }
            break;
        case 0x61: {
            uint8_t old = port61_;
            port61_ = v;
            speaker_update();
            // With the gate closed, moving the speaker line is a pulse (a click).
            if (!(v & 0x01) && ((old ^ v) & 0x02) && (v & 0x02) && host_)
                host_->speaker(*this, {SpeakerEvent::PULSE, 0, now_us()});
            break;
        }
        default:
            break;
    }
}

void Machine::speaker_update() {
    bool on = (port61_ & 0x03) == 0x03 && divisor_ != 0;
    if (on == sounding_) return;
    pay_delay();  // the note or the silence before it lasts what the loops said
    sounding_ = on;
    if (!host_) return;
    if (on)
        host_->speaker(*this, {SpeakerEvent::TONE_ON, PIT_CLOCK_HZ / divisor_, now_us()});
    else
        host_->speaker(*this, {SpeakerEvent::TONE_OFF, 0, now_us()});
}

}  // namespace pc
