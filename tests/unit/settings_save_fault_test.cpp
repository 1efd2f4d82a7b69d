// The save under injected faults: every call of the save fails in each way
// the system can make it fail, and afterwards the file is either as it was or
// holds the complete new version, the screen says exactly which and why, and
// the next start leaves no journal and no mix. (Deaths at each call:
// settings_save_death_test.cpp.)
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "fault_calls.h"
#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"

using namespace settings_test;

namespace {

using namespace fault_calls;

using platform::Error;
using platform::Handle;

const char* const PARTLY = "these settings may be new, the others are as they were:";
const char* const NOT_FOUND_FIRST = "The Brantovelquisset program was not found on your";
const char* const BUSY_FIRST = "bvq.exe is in use by another program; nothing was written.";
const char* const JOURNAL_KEPT = "The next start puts their old values back from bvq.exe-journal.";
const char* const IN_WAY_FIRST = "bvq.exe-journal is in the way; nothing was written.";

enum class Outcome {
    NEW,
    NEW_NOTED,  // new, and a note on what became of the journal
    NOT_FOUND,
    CANNOT_READ,
    NOT_CHANGED,
    PARTLY,
    BUSY,
    TOO_SHORT,
    IN_WAY,
};
struct Expected {
    Outcome what;
    int err;
    target::RecoveryStatus next_start;  // what the next start finds
    bool journal_failed = false;        // NOT_CHANGED: the journal's step failed
};

// What a fault at a call of this step must lead to. first_new: the call is the
// first write of new bytes, which puts nothing in when it fails.
Expected expected(Fault f, int e, Step step, bool first_new) {
    using R = target::RecoveryStatus;
    if (f == Fault::HELD) return {Outcome::BUSY, 0, R::NONE};
    const bool zero = f == Fault::ZERO_ONCE || f == Fault::ZERO_ALWAYS;
    if (f == Fault::EINTR_ONCE || f == Fault::SHORT || f == Fault::ZERO_ONCE) {
        // Got round: only a read that finds nothing means the file ends there,
        // and a journal that ends before its nonce is not this save's.
        if (f == Fault::ZERO_ONCE && step == Step::READ) return {Outcome::TOO_SHORT, 0, R::NONE};
        if (f == Fault::ZERO_ONCE && step == Step::FINISH) return {Outcome::NEW_NOTED, 0, R::NONE};
        return {Outcome::NEW, 0, R::NONE};
    }
    const int err = f == Fault::EINTR_ALWAYS ? EINTR : zero ? EIO : e;
    const bool always =
        f == Fault::ERROR_ALWAYS || f == Fault::EINTR_ALWAYS || f == Fault::ZERO_ALWAYS;
    switch (step) {
        case Step::OPEN:
            return {Outcome::NOT_FOUND, err, R::NONE};
        case Step::READ:
            return {zero ? Outcome::TOO_SHORT : Outcome::CANNOT_READ, zero ? 0 : err, R::NONE};
        case Step::LOOK:
            return {Outcome::IN_WAY, err, R::NONE};
        case Step::LOCK:
        case Step::CHECK:
        case Step::ROOM:
        case Step::OLD:
            return {Outcome::NOT_CHANGED, err, R::NONE};
        case Step::JOURNAL:
            return {Outcome::NOT_CHANGED, err, R::NONE, true};
        case Step::NEW:
            if (always && !first_new) return {Outcome::PARTLY, err, R::UNDONE};
            return {Outcome::NOT_CHANGED, err, R::NONE};
        case Step::FLUSH:
            return {always ? Outcome::PARTLY : Outcome::NOT_CHANGED, err,
                    always ? R::UNDONE : R::NONE};
        case Step::SEAL:
            // One byte cannot be cut short, and no journal write follows it.
            if (f == Fault::SHORT_THEN_ERROR) return {Outcome::NEW, 0, R::NONE};
            // Not done: made live again and put back, then gone.
            return {Outcome::NOT_CHANGED, err, R::NONE};
        case Step::FINISH:
            // Done: the journal, finished, undoes nothing; what stays of it is told.
            return {Outcome::NEW_NOTED, err, R::NONE};
        default:  // the times, closing: no step of the save's own
            return {Outcome::NEW, 0, R::NONE};
    }
}

const char* const OUTCOME_NAMES[] = {"new",          "new, with a note", "not found",
                                     "not read",     "not changed",      "partly changed",
                                     "in use",       "too short",        "journal in the way"};

// The names of the settings that differ between two versions of the file.
std::vector<std::string> differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<std::string> names;
    for (size_t i = 0; i < settings::TARGET_FIELDS; ++i) {
        const settings::TargetField& f = settings::target_layout[i];
        if (!std::equal(a.begin() + f.offset, a.begin() + f.offset + f.width, b.begin() + f.offset))
            names.push_back(f.name);
    }
    return names;
}

TEST_F(SaveFaultTest, EveryCallOfTheSaveFailingEndsExactlyAsItMustAndSaysWhy) {
    const std::vector<std::string> calls = clean_calls();
    const std::vector<Step> steps = steps_of(calls);
    for (const char* kind : {"open", "lock", "journal open", "info", "read", "times get", "room",
                             "write", "random", "journal create", "journal write",
                             "journal flush", "folder flush", "flush", "journal close",
                             "journal read", "journal remove", "close"})
        ASSERT_NE(std::find(calls.begin(), calls.end(), kind), calls.end()) << kind;
    const size_t first_new =
        size_t(std::find(steps.begin(), steps.end(), Step::NEW) - steps.begin());

    struct Case {
        const char* what;
        Fault fault;
        int err;
    } cases[] = {
        {"EIO", Fault::ERROR, EIO},
        {"ENOSPC", Fault::ERROR, ENOSPC},
        {"EDQUOT", Fault::ERROR, EDQUOT},
        {"EFBIG", Fault::ERROR, EFBIG},
        {"ENOLCK", Fault::ERROR, ENOLCK},
        {"EINTR once", Fault::EINTR_ONCE, 0},
        {"EINTR always", Fault::EINTR_ALWAYS, 0},
        {"short", Fault::SHORT, 0},
        {"short, then EIO", Fault::SHORT_THEN_ERROR, EIO},
        {"EIO, and every later call of its kind", Fault::ERROR_ALWAYS, EIO},
        {"nothing done, once", Fault::ZERO_ONCE, 0},
        {"nothing done, ever", Fault::ZERO_ALWAYS, 0},
        {"held by another program", Fault::HELD, 0},
    };
    const std::vector<uint8_t> wanted = complete_new().bytes;
    for (const Case& c : cases) {
        for (size_t at = 0; at < calls.size(); ++at) {
            const bool counted = sized(calls[at]);
            if ((c.fault == Fault::SHORT || c.fault == Fault::SHORT_THEN_ERROR ||
                 c.fault == Fault::ZERO_ONCE || c.fault == Fault::ZERO_ALWAYS) &&
                !counted)
                continue;
            if (c.fault == Fault::HELD && calls[at] != "lock") continue;
            const Expected x = expected(c.fault, c.err, steps[at], at == first_new);
            const std::string trace = std::string(c.what) + " at call " + std::to_string(at) +
                                      " (" + calls[at] + "): " + OUTCOME_NAMES[int(x.what)];
            SCOPED_TRACE(trace);
            fresh();
            const int64_t old_time = modified_ns();
            platform::calls = faulty_calls();
            inj = Injection();
            inj.fault = c.fault;
            inj.fault_errno = c.err;
            inj.at = at;
            host.key(' ');  // for a screen that waits for a key

            bool saved = false;
            const int status = exit_status_of([&] { saved = settings::save_settings(); });
            platform::calls = real;

            ASSERT_TRUE(inj.fired);
            const std::string reason = std::strerror(x.err);
            const std::vector<uint8_t> now = file_bytes();
            switch (x.what) {
                case Outcome::NEW:
                case Outcome::NEW_NOTED:
                    EXPECT_EQ(status, -1);
                    EXPECT_TRUE(saved);
                    EXPECT_EQ(now, wanted);
                    EXPECT_EQ(row(1), "") << "a save that went through shows nothing";
                    if (x.what == Outcome::NEW) {
                        EXPECT_EQ(settings::saved_note, "");
                        EXPECT_FALSE(journal_exists());
                    } else {
                        // Whatever stayed of the journal is named, with the reason.
                        EXPECT_NE(settings::saved_note.find("bvq.exe-journal"), std::string::npos)
                            << settings::saved_note;
                    }
                    break;
                case Outcome::IN_WAY:
                    EXPECT_EQ(status, -1);
                    EXPECT_FALSE(saved) << "back to the form";
                    EXPECT_EQ(row(1), IN_WAY_FIRST);
                    EXPECT_EQ(row(3), "bvq.exe-journal could not be used, and was left as it is:");
                    EXPECT_EQ(row(4), reason + ".");
                    EXPECT_EQ(row(6), "Press any key to go back to the form");
                    break;
                case Outcome::BUSY:
                    EXPECT_EQ(status, -1);
                    EXPECT_FALSE(saved) << "back to the form";
                    EXPECT_EQ(row(1), BUSY_FIRST);
                    break;
                case Outcome::NOT_FOUND:
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(row(1), NOT_FOUND_FIRST);
                    EXPECT_EQ(row(4), "bvq.exe: " + reason);
                    break;
                case Outcome::TOO_SHORT:
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(row(1), "The Brantovelquisset program file is too short to hold");
                    break;
                case Outcome::CANNOT_READ:
                case Outcome::NOT_CHANGED:
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(row(1), x.what == Outcome::CANNOT_READ
                                          ? "The Brantovelquisset program could not be read:"
                                          : "The Brantovelquisset program could not be written:");
                    EXPECT_EQ(row(2), (x.journal_failed ? "bvq.exe-journal: " : "") + reason + ".");
                    EXPECT_EQ(row(3), "nothing was changed.");
                    EXPECT_FALSE(journal_exists());
                    break;
                case Outcome::PARTLY: {
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(row(1), "The Brantovelquisset program could not be written:");
                    EXPECT_EQ(row(2), reason + ".");
                    EXPECT_EQ(row(3), PARTLY);
                    std::vector<std::string> listed;
                    int r = 4;
                    for (; r <= 25 && !row(r).empty(); ++r) listed.push_back(row(r).substr(2));
                    EXPECT_EQ(row(r + 1), JOURNAL_KEPT);
                    EXPECT_TRUE(journal_exists());
                    for (const std::string& name : differing(now, original.bytes))
                        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
                            << name << " is new but not named";
                    // Every setting not named holds its old bytes.
                    for (size_t i = 0; i < settings::TARGET_FIELDS; ++i) {
                        const settings::TargetField& f = settings::target_layout[i];
                        if (std::find(listed.begin(), listed.end(), f.name) != listed.end())
                            continue;
                        EXPECT_EQ(original.at(f.offset, f.width),
                                  std::vector<uint8_t>(now.begin() + f.offset,
                                                       now.begin() + f.offset + f.width))
                            << f.name;
                    }
                    break;
                }
            }
            if (x.what != Outcome::NEW && x.what != Outcome::NEW_NOTED &&
                x.what != Outcome::PARTLY) {
                EXPECT_EQ(now, original.bytes);
                EXPECT_EQ(modified_ns(), old_time) << "a file as it was keeps its time";
            }
            // The next start: a live journal left puts the old bytes back, a
            // finished one goes without a word.
            const target::RecoveryResult rec = target::recover_target();
            if (x.what == Outcome::NEW_NOTED && rec.status == target::RecoveryStatus::FINISHED)
                EXPECT_EQ(target::recovery_note(rec), "");
            else
                EXPECT_EQ(rec.status, x.next_start);
            EXPECT_FALSE(journal_exists());
            EXPECT_EQ(file_bytes(), x.next_start == target::RecoveryStatus::UNDONE
                                        ? original.bytes
                                        : now);
            if (HasFailure()) return;
        }
    }
}

// A setting whose new bytes are its old ones cannot have become new, whatever
// the disk kept: when nothing can be made to last, only the changed ones are named.
TEST_F(SaveFaultTest, ASaveThatCannotBeMadeToLastNamesOnlyTheSettingsItChanged) {
    original = TargetImage();
    original.write();
    settings::load_settings();
    ASSERT_TRUE(settings::save_settings());  // the file now holds what the form writes
    const std::vector<uint8_t> before = file_bytes();
    // The same two edits on a fresh load, for each of the two saves below.
    const auto load_and_edit = [&] {
        pc::machine().reset(&host);
        settings::reset_program_state();
        settings::load_settings();
        settings::target_settings.cataloging_drive = 'Q';
        settings::target_settings.label_spacing = 9;
    };
    load_and_edit();

    // Where the save's first flush comes, from a save that goes through.
    platform::calls = faulty_calls();
    inj = Injection();
    ASSERT_TRUE(settings::save_settings());
    const auto first_fsync = std::find(inj.calls.begin(), inj.calls.end(), "flush");
    ASSERT_NE(first_fsync, inj.calls.end());
    const size_t at = size_t(first_fsync - inj.calls.begin());

    TargetImage again;
    again.bytes = before;
    again.write();
    load_and_edit();
    platform::calls = faulty_calls();
    inj = Injection();
    inj.fault = Fault::ERROR_ALWAYS;
    inj.fault_errno = EIO;
    inj.at = at;
    const int status = exit_status_of([&] { settings::save_settings(); });
    platform::calls = real;

    EXPECT_EQ(status, 1);
    EXPECT_EQ(row(3), PARTLY);
    std::vector<std::string> listed;
    for (int r = 4; r <= 25 && !row(r).empty(); ++r) listed.push_back(row(r).substr(2));
    EXPECT_EQ(listed, (std::vector<std::string>{"cataloging drive", "label spacing"}));
}

}  // namespace
