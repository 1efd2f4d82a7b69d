// The software PC itself: what a power-on leaves, however the PC was used before.
#include <vector>

#include "pc/pc.h"
#include "support/pc_fixture.h"

namespace {

class MachineTest : public support::PcTest {};

// Every part of the PC used, then reset with another host: nothing of the
// first run may reach the second.
TEST_F(MachineTest, ResetPowersOnAsNewWhateverWasUsed) {
    pc::Machine& m = pc::machine();
    std::vector<pc::PortWrite> log;
    m.set_port_log(&log);
    pc::Regs r;
    r.ah = 0x02;
    r.dh = 7;
    r.dl = 9;
    m.int10(r);  // cursor
    r = {};
    r.ah = 0x01;
    r.ch = 0x2B;
    r.cl = 0x0C;
    m.int10(r);  // shape
    r = {};
    r.ah = 0x0B;
    r.bl = 0x04;
    m.int10(r);  // border
    r = {};
    r.ah = 0x02;
    r.dl = 'T';
    m.int21(r);  // the transcript and a cell
    m.poke(pc::SEG_COLOR, 2, 'c');
    m.poke(pc::SEG_COLOR, 3, 0x4E);
    m.peek(pc::SEG_MONO, 0);  // dropped in mode 3
    m.press_key(0x152);       // Insert on, and a key queued
    m.press_key(0x144);
    r = {};
    r.ah = 0x08;
    m.int21(r);  // the 0 of Ins read, its scan code pending
    m.set_locks(pc::SHIFT_CAPS);
    m.outp(0x43, 0xB6);
    m.outp(0x42, 0xA9);  // half a divisor written
    m.outp(0x61, 0x4C);
    m.delay_loop(pc::TONE_UNIT_ITERATIONS);
    m.set_video_mode(7);
    m.poke(pc::SEG_MONO, 0, 'm');

    support::ScriptedHost second;
    m.reset(&second);
    EXPECT_EQ(m.video_mode(), 3);
    EXPECT_EQ(m.columns(), 80);
    EXPECT_EQ(m.cursor_row(), 0);
    EXPECT_EQ(m.cursor_col(), 0);
    EXPECT_EQ(m.cursor_start(), 6);
    EXPECT_EQ(m.cursor_end(), 7);
    EXPECT_EQ(m.border(), 0);
    EXPECT_EQ(m.shift_flags(), 0);
    EXPECT_FALSE(m.keys_waiting());
    EXPECT_EQ(m.now_us(), 0u);
    EXPECT_EQ(m.inp(0x61), 0);
    EXPECT_EQ(m.transcript(), "");
    EXPECT_EQ(m.dropped_accesses(), 0u);
    for (size_t i = 0; i < m.page_bytes(); i += 2) {
        ASSERT_EQ(m.page()[i], ' ') << i;
        ASSERT_EQ(m.page()[i + 1], 0x07) << i;
    }
    m.set_video_mode(7);
    EXPECT_EQ(m.peek(pc::SEG_MONO, 0), ' ');
    m.set_video_mode(3);

    // The port log is not kept, the channel 2 divisor starts with its low byte,
    // and the sound goes to the new host.
    m.outp(0x42, 0xA9);
    m.outp(0x42, 0x04);
    m.outp(0x61, 0x03);
    EXPECT_EQ(log.size(), 3u);  // the writes before the reset only
    ASSERT_EQ(second.sounds.size(), 1u);
    EXPECT_EQ(second.sounds[0].kind, pc::SpeakerEvent::TONE_ON);
    EXPECT_EQ(second.sounds[0].frequency, pc::PIT_CLOCK_HZ / 0x04A9);
}

}  // namespace
