// The save against its own death, and the start's: the program dies at each
// call the save makes (or the start that puts an interrupted save back), before
// it or right after it, and the next start finds bvq.exe all old or all new,
// never a mix, and no journal.
#include <string>
#include <vector>

#include "fault_calls.h"

using namespace settings_test;

namespace {

using namespace fault_calls;

// The program dies at each call of the save, before it or right after it: the
// next start finds the file all old or all new, never a mix, and no journal;
// old while no new byte was written, new once the journal was sealed (a death
// keeps what was written, flushed or not: the seal's write is enough).
TEST_F(SaveFaultTest, ADeathAtAnyCallOfTheSaveLeavesTheNextStartAllOldOrAllNew) {
    const std::vector<std::string> calls = clean_calls();
    const std::vector<Step> steps = steps_of(calls);
    const std::vector<uint8_t> wanted = complete_new().bytes;
    for (Fault death : {Fault::KILL_BEFORE, Fault::KILL_AFTER}) {
        for (size_t at = 0; at < calls.size(); ++at) {
            SCOPED_TRACE(std::string(death == Fault::KILL_BEFORE ? "before" : "after") + " call " +
                         std::to_string(at) + " (" + calls[at] + ")");
            fresh();
            platform::calls = faulty_calls();
            inj = Injection();
            inj.fault = death;
            inj.at = at;
            bool killed = false;
            try {
                settings::save_settings();
            } catch (const Killed&) {
                killed = true;
            }
            platform::calls = real;
            target::release_save_signals();
            ASSERT_TRUE(killed || inj.died);

            const target::RecoveryResult rec = target::recover_target();
            EXPECT_NE(rec.status, target::RecoveryStatus::FAILED);
            EXPECT_FALSE(journal_exists());
            const std::vector<uint8_t> now = file_bytes();
            const bool wrote_new =
                std::find(steps.begin(), steps.begin() + long(at) + (death == Fault::KILL_AFTER),
                          Step::NEW) != steps.begin() + long(at) + (death == Fault::KILL_AFTER);
            const bool committed =
                std::find(steps.begin(), steps.begin() + long(at) + (death == Fault::KILL_AFTER),
                          Step::SEAL) != steps.begin() + long(at) + (death == Fault::KILL_AFTER);
            if (!wrote_new) {
                EXPECT_EQ(now, original.bytes);
            } else if (committed) {
                EXPECT_EQ(now, wanted);
                EXPECT_TRUE(rec.status == target::RecoveryStatus::NONE ||
                            rec.status == target::RecoveryStatus::FINISHED)
                    << int(rec.status);
                EXPECT_EQ(target::recovery_note(rec), "");
            } else {
                EXPECT_EQ(now, original.bytes) << "a started save is undone";
                EXPECT_EQ(rec.status, target::RecoveryStatus::UNDONE);
            }
            if (HasFailure()) return;
        }
    }
}

// The start that puts an interrupted save back may die too, at any of its calls:
// the journal is still there, and the start after it finishes the job.
TEST_F(SaveFaultTest, ADeathWhileAStartPutsTheOldBytesBackIsFinishedByTheNextOne) {
    const std::vector<std::string> calls = clean_calls();
    const std::vector<Step> steps = steps_of(calls);
    // Dead after its third new write: three settings new, the others old.
    const size_t mix_at =
        size_t(std::find(steps.begin(), steps.end(), Step::NEW) - steps.begin()) + 2;
    const auto mixed_save = [&] {
        fresh();
        platform::calls = faulty_calls();
        inj = Injection();
        inj.fault = Fault::KILL_AFTER;
        inj.at = mix_at;
        EXPECT_THROW(settings::save_settings(), Killed);
        platform::calls = real;
        target::release_save_signals();
        EXPECT_NE(file_bytes(), original.bytes);
        EXPECT_NE(file_bytes(), complete_new().bytes);
    };
    // The calls of a start that goes through.
    mixed_save();
    platform::calls = faulty_calls();
    inj = Injection();
    ASSERT_EQ(target::recover_target().status, target::RecoveryStatus::UNDONE);
    platform::calls = real;
    const std::vector<std::string> recovery_calls = inj.calls;
    ASSERT_EQ(file_bytes(), original.bytes);

    for (Fault death : {Fault::KILL_BEFORE, Fault::KILL_AFTER}) {
        for (size_t at = 0; at < recovery_calls.size(); ++at) {
            SCOPED_TRACE(std::string(death == Fault::KILL_BEFORE ? "before" : "after") + " call " +
                         std::to_string(at) + " (" + recovery_calls[at] + ")");
            mixed_save();
            platform::calls = faulty_calls();
            inj = Injection();
            inj.fault = death;
            inj.at = at;
            try {
                target::recover_target();
            } catch (const Killed&) {
            }
            platform::calls = real;
            ASSERT_TRUE(inj.fired);

            const target::RecoveryResult again = target::recover_target();
            EXPECT_NE(again.status, target::RecoveryStatus::FAILED);
            EXPECT_EQ(file_bytes(), original.bytes);
            EXPECT_FALSE(journal_exists());
            if (HasFailure()) return;
        }
    }
}


}  // namespace
