// The speaker's events as the notes a console plays, each in the sleep that pays
// its time; the bell where none can be played.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "support/pc_fixture.h"
#include "wincon/sound_plan.h"

using namespace wincon;

namespace {

// Feeds the speaker's events into a plan and takes the notes at each sleep, as
// the console host does.
class PlanHost : public support::ScriptedHost {
public:
    void speaker(const pc::Machine& m, const pc::SpeakerEvent& e) override {
        ScriptedHost::speaker(m, e);
        plan.event(e);
        if (plan.rings_bell(e)) ++bells;
    }
    void sleep(pc::Machine& m, uint64_t us) override {
        ScriptedHost::sleep(m, us);
        const uint64_t end = m.now_us();
        for (const Note& n : plan.take(end - us, end)) {
            EXPECT_GE(n.start_us, end - us);
            EXPECT_LE(n.end_us, end) << "a note outlasts the sleep that pays it";
            notes.push_back(n);
        }
    }
    SoundPlan plan;
    std::vector<Note> notes;
    int bells = 0;
};

class WinconSound : public ::testing::Test {
protected:
    void SetUp() override { pc::machine().reset(&host); }
    void TearDown() override { pc::machine().reset(nullptr); }
    PlanHost host;
};

TEST_F(WinconSound, TheErrorToneIsOneNoteOfItsFrequencyAndLength) {
    console::tone(1000, 3);
    ASSERT_EQ(host.notes.size(), 1u);
    const Note& n = host.notes[0];
    EXPECT_NEAR(double(n.frequency), 1000.0, 1.0);
    EXPECT_EQ(n.end_us - n.start_us, 3 * pc::TONE_UNIT_MICROSECONDS);
    EXPECT_EQ(host.bells, 1);
}

TEST_F(WinconSound, AClickIsOneNoteAtThePitchOfItsPulses) {
    console::click();
    pc::machine().pay_delay();  // the PC pays a click's time when it next waits
    ASSERT_EQ(host.notes.size(), 1u);
    const Note& n = host.notes[0];
    // Pulses 1.93 ms apart: about 520 Hz, for about 92 ms, the click the host
    // plays of its own.
    EXPECT_NEAR(double(n.frequency), double(CLICK_FREQUENCY), 10.0);
    EXPECT_NEAR(double(n.end_us - n.start_us), 92000.0, 2000.0);
    EXPECT_EQ(host.bells, 1);
}

TEST_F(WinconSound, NotesFollowInTheirOrderAndEachSoundRingsOnce) {
    console::click();
    console::tone(440, 2);  // the click's time is paid before the tone starts
    console::click();
    console::click();
    pc::machine().pay_delay();
    // Clicks straight after one another move the speaker without a pause, as one
    // longer note; the bell still counts them.
    ASSERT_EQ(host.notes.size(), 3u);
    EXPECT_NEAR(double(host.notes[1].frequency), 440.0, 1.0);
    EXPECT_NEAR(double(host.notes[2].end_us - host.notes[2].start_us), 2 * 92000.0, 4000.0);
    for (size_t i = 1; i < host.notes.size(); ++i)
        EXPECT_GE(host.notes[i].start_us, host.notes[i - 1].end_us);
    EXPECT_EQ(host.bells, 4);
}

TEST(WinconSoundPlan, ATakeCutsANoteToItsStretchAndKeepsTheRest) {
    SoundPlan plan;
    plan.event({pc::SpeakerEvent::TONE_ON, 800, 1000});
    EXPECT_EQ(plan.take(0, 5000), (std::vector<Note>{{800, 1000, 5000}}));
    EXPECT_EQ(plan.take(5000, 9000), (std::vector<Note>{{800, 5000, 9000}}));
    plan.event({pc::SpeakerEvent::TONE_OFF, 0, 9000});
    EXPECT_TRUE(plan.take(9000, 20000).empty());
    // A single pulse has no pitch to play.
    plan.event({pc::SpeakerEvent::PULSE, 0, 30000});
    EXPECT_TRUE(plan.take(20000, 40000).empty());
}

}  // namespace
