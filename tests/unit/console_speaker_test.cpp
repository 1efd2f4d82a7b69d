// The speaker's note and click: the accepted range, the port order, the
// restored port and the time each blocks for.
#include <vector>

#include "console/console.h"
#include "support/pc_fixture.h"

using namespace console;
using pc::PortWrite;

namespace {

class SpeakerTest : public support::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        pc::machine().set_port_log(&writes);
    }
    std::vector<PortWrite> writes;
};

TEST_F(SpeakerTest, FrequenciesOutsideTheRangeAreSilent) {
    const struct {
        int16_t frequency;
        bool sounds;
    } cases[] = {{19, false},    {20, true},     {1000, true}, {20000, true},
                 {20001, false}, {-1000, false}, {0, false}};
    for (auto c : cases) {
        writes.clear();
        host.sounds.clear();
        tone(c.frequency, 3);
        EXPECT_EQ(host.tones(), c.sounds ? 1 : 0) << c.frequency;
        EXPECT_EQ(writes.empty(), !c.sounds) << c.frequency;
    }
}

TEST_F(SpeakerTest, ToneWritesThePortsInOrder) {
    pc::machine().outp(0x61, 0xB0);  // other devices' bits are set
    writes.clear();
    tone(1000, 3);
    const std::vector<PortWrite> want = {
        {0x43, 0xB6}, {0x42, 0xA9}, {0x42, 0x04}, {0x61, 0xB3}, {0x61, 0xB0}};
    EXPECT_EQ(writes, want);
    EXPECT_EQ(pc::machine().inp(0x61), 0xB0);
    ASSERT_EQ(host.tones(), 1);
    EXPECT_EQ(host.sounds[0].frequency, 1000u);  // 1193180 / 1193
}

TEST_F(SpeakerTest, ToneBlocksForItsDuration) {
    auto length = [&](uint16_t duration) {
        const uint64_t start = pc::machine().now_us();
        tone(1000, duration);
        return pc::machine().now_us() - start;
    };
    const uint64_t one = length(1);
    EXPECT_EQ(length(0), one);
    EXPECT_EQ(length(3), 3 * one);
    EXPECT_NEAR(double(one), 55000.0, 1.0);
    // The whole note is slept before the speaker falls silent.
    EXPECT_GE(host.clock_us, 5 * one - 5);
}

// What the user hears: one click, no note, about 92 ms long; and the port's
// other devices' bits are as they were.
TEST_F(SpeakerTest, ClickIsOneShortClickAndLeavesThePortAsItWas) {
    pc::machine().outp(0x61, 0xF1);
    const uint64_t start = pc::machine().now_us();
    click();
    EXPECT_EQ(host.clicks(), 1);
    EXPECT_EQ(host.tones(), 0);
    EXPECT_NEAR(double(pc::machine().now_us() - start), 92000.0, 1000.0);
    EXPECT_EQ(pc::machine().inp(0x61), 0xF1);
    for (const PortWrite& w : writes) EXPECT_EQ(w.port, 0x61) << "the timer stays untouched";
}

}  // namespace
