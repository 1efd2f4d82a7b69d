// The save under injected faults: every call of the save fails in each way
// the system can make it fail, or the program dies there, and afterwards the
// file is either as it was or holds the complete new version, the screen says
// exactly which and why, and the next start leaves no journal and no mix.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"

using namespace settings_test;

namespace {

using platform::Error;
using platform::Handle;

const char* const PARTLY = "these settings may be new, the others are as they were:";
const char* const NOT_FOUND_FIRST = "The Brantovelquisset program was not found on your";
const char* const BUSY_FIRST = "bvq.exe is in use by another program; nothing was written.";
const char* const JOURNAL_KEPT = "The next start puts their old values back from bvq.exe-journal.";

enum class Fault {
    NONE,
    ERROR,             // the call fails with fault_errno
    EINTR_ONCE,        // interrupted once, then as usual
    EINTR_ALWAYS,      // interrupted every time from then on
    SHORT,             // a read or write does half of what it was asked (then as usual)
    SHORT_THEN_ERROR,  // half, and the next call of the same kind fails with fault_errno
    ERROR_ALWAYS,      // this call and every later one of its kind fail with fault_errno
    ZERO_ONCE,         // a read or write does nothing and says so, without an error
    ZERO_ALWAYS,       // the same, every time from then on
    HELD,              // the lock is another program's, from then on
    KILL_BEFORE,       // the program dies before the call
    KILL_AFTER,        // the program dies right after the call
};

// The program's death, in a test that must go on afterwards.
struct Killed {};

// The call of the save that fails, counted over all of the save's calls.
struct Injection {
    Fault fault = Fault::NONE;
    int fault_errno = 0;
    size_t at = 0;
    // What happened.
    std::vector<std::string> calls;
    bool fired = false;
    std::string failing_kind;
    Handle journal = platform::NO_HANDLE;
    bool died = false;
} inj;

bool sized(const std::string& kind) {
    return kind == "read" || kind == "write" || kind == "journal write";
}

// Whether this call fails, and how; counts it. zero is set for a read or
// write that is to do nothing.
bool fails(const std::string& kind, bool* zero = nullptr) {
    const size_t n = inj.calls.size();
    inj.calls.push_back(kind);
    const Fault f = inj.fault;
    if (f == Fault::NONE) return false;
    if (n == inj.at) {
        inj.fired = true;
        inj.failing_kind = kind;
        switch (f) {
            case Fault::KILL_BEFORE:
                throw Killed{};
            case Fault::ERROR:
            case Fault::ERROR_ALWAYS:
                errno = inj.fault_errno;
                return true;
            case Fault::EINTR_ONCE:
            case Fault::EINTR_ALWAYS:
                errno = EINTR;
                return true;
            case Fault::ZERO_ONCE:
            case Fault::ZERO_ALWAYS:
                if (zero) *zero = true;
                return false;
            default:
                return false;  // SHORT, HELD, KILL_AFTER: the wrapper acts
        }
    }
    if (n > inj.at && inj.failing_kind == kind) {
        if (f == Fault::EINTR_ALWAYS) {
            errno = EINTR;
            return true;
        }
        if (f == Fault::ERROR_ALWAYS) {
            errno = inj.fault_errno;
            return true;
        }
        if (f == Fault::ZERO_ALWAYS && zero) *zero = true;
        if (f == Fault::SHORT_THEN_ERROR) {
            inj.failing_kind.clear();  // only the next one
            errno = inj.fault_errno;
            return true;
        }
    }
    return false;
}

bool at_fault() {
    return inj.calls.size() - 1 == inj.at;
}

bool shortens() {
    return at_fault() && (inj.fault == Fault::SHORT || inj.fault == Fault::SHORT_THEN_ERROR);
}

// After the call: the death that comes right after it.
template <typename R>
R then(R r) {
    if (at_fault() && inj.fault == Fault::KILL_AFTER) throw Killed{};
    return r;
}

std::string on(Handle h, const char* kind) {
    return (h == inj.journal ? std::string("journal ") : std::string()) + kind;
}

const platform::Calls real = platform::real_calls();

platform::Calls faulty_calls() {
    platform::Calls c = real;
    c.open_target = [](const char* p, platform::Access a) {
        if (fails("open"))
            return platform::OpenResult{platform::NO_HANDLE, platform::OpenFailure::OTHER, errno};
        return then(real.open_target(p, a));
    };
    c.file_info = [](Handle h, platform::FileInfo& i) {
        return fails("info") ? Error(errno) : then(real.file_info(h, i));
    };
    c.read_at = [](Handle h, void* b, size_t n, int64_t o, size_t& got) {
        got = 0;
        bool zero = false;
        if (fails("read", &zero)) return Error(errno);
        if (zero) return then(Error(0));
        return then(real.read_at(h, b, shortens() && n > 1 ? n / 2 : n, o, got));
    };
    c.write_at = [](Handle h, const void* b, size_t n, int64_t o, size_t& put) {
        put = 0;
        bool zero = false;
        if (fails(on(h, "write"), &zero)) return Error(errno);
        if (zero) return then(Error(0));
        return then(real.write_at(h, b, shortens() && n > 1 ? n / 2 : n, o, put));
    };
    c.make_room = [](Handle h, int64_t o, int64_t l) {
        return fails("room") ? Error(errno) : then(real.make_room(h, o, l));
    };
    c.try_lock = [](Handle h, Error& err) {
        if (fails("lock")) {
            err = errno;
            return platform::LockResult::FAILED;
        }
        if (inj.fault == Fault::HELD && inj.fired) return platform::LockResult::HELD;
        return then(real.try_lock(h, err));
    };
    c.flush = [](Handle h) { return fails(on(h, "flush")) ? Error(errno) : then(real.flush(h)); };
    c.get_times = [](Handle h, platform::FileTimes& t) {
        return fails("times get") ? Error(errno) : then(real.get_times(h, t));
    };
    c.put_times = [](Handle h, const platform::FileTimes& t) {
        return fails("times put") ? Error(errno) : then(real.put_times(h, t));
    };
    c.close = [](Handle h) {
        // A death at the target's close, which a destructor makes, is noted
        // rather than thrown: the process would end with the file closed.
        const bool dies = inj.calls.size() == inj.at &&
                          (inj.fault == Fault::KILL_BEFORE || inj.fault == Fault::KILL_AFTER);
        if (dies && h != inj.journal) {
            inj.calls.push_back("close");
            inj.fired = inj.died = true;
            return real.close(h);
        }
        // The handle goes away whatever close says, as on Linux.
        const bool fail = fails(on(h, "close"));
        const Error r = real.close(h);
        if (h == inj.journal) inj.journal = platform::NO_HANDLE;
        return fail ? Error(errno) : then(r);
    };
    c.create_new = [](const char* p, Handle& h) {
        if (fails("journal create")) return Error(errno);
        const Error err = real.create_new(p, h);
        if (err == 0) inj.journal = h;
        return then(err);
    };
    c.flush_folder = [](const char* p) {
        return fails("folder flush") ? Error(errno) : then(real.flush_folder(p));
    };
    c.read_whole = [](const char* p, void* b, size_t max, size_t& got) {
        got = 0;
        return fails("journal read") ? Error(errno) : then(real.read_whole(p, b, max, got));
    };
    c.remove = [](const char* p) {
        return fails("journal remove") ? Error(errno) : then(real.remove(p));
    };
    c.pause_ms = [](unsigned) {};
    return c;
}

// Where a call stands in the save, from the calls of one that went through.
enum class Step {
    OPEN,
    LOCK,
    LOOK,
    CHECK,
    READ,
    TIMES,
    ROOM,
    OLD,
    JOURNAL,        // creating, writing or flushing the journal
    JOURNAL_AFTER,  // closing it, flushing its folder: it is whole already
    NEW,
    FLUSH,
    COMMIT,
    COMMIT_FOLDER,
    CLOSE,
};

std::vector<Step> steps_of(const std::vector<std::string>& calls) {
    std::vector<Step> steps;
    bool journal = false, removed = false;
    int infos = 0;
    for (const std::string& k : calls) {
        Step s = Step::CLOSE;
        if (k == "open")
            s = Step::OPEN;
        else if (k == "info")
            s = ++infos == 1 ? Step::OPEN : Step::CHECK;
        else if (k == "lock")
            s = Step::LOCK;
        else if (k == "journal read")
            s = Step::LOOK;
        else if (k == "read")
            s = Step::READ;
        else if (k == "times get")
            s = Step::TIMES;
        else if (k == "room")
            s = Step::ROOM;
        else if (k == "write")
            s = journal ? Step::NEW : Step::OLD;
        else if (k == "journal create" || k == "journal write" || k == "journal flush")
            s = Step::JOURNAL, journal = true;
        else if (k == "journal close")
            s = Step::JOURNAL_AFTER;
        else if (k == "folder flush")
            s = removed ? Step::COMMIT_FOLDER : Step::JOURNAL_AFTER;
        else if (k == "flush")
            s = Step::FLUSH;
        else if (k == "journal remove")
            s = Step::COMMIT, removed = true;
        else if (k == "close")
            s = Step::CLOSE;
        else
            ADD_FAILURE() << "a call the table does not know: " << k;
        steps.push_back(s);
    }
    return steps;
}

enum class Outcome {
    NEW,
    NEW_UNGUARDED,
    NOT_FOUND,
    CANNOT_READ,
    NOT_CHANGED,
    PARTLY,
    BUSY,
    TOO_SHORT
};
struct Expected {
    Outcome what;
    int err;
    bool journal_left;
};

// What a fault at a call of this step must lead to. first_new: the call is the
// first write of new bytes, which puts nothing in when it fails.
Expected expected(Fault f, int e, Step step, bool first_new) {
    if (f == Fault::HELD) return {Outcome::BUSY, 0, false};
    const bool zero = f == Fault::ZERO_ONCE || f == Fault::ZERO_ALWAYS;
    if (f == Fault::EINTR_ONCE || f == Fault::SHORT || f == Fault::ZERO_ONCE) {
        // Got round: only a read that finds nothing means the file ends there.
        if (f == Fault::ZERO_ONCE && step == Step::READ) return {Outcome::TOO_SHORT, 0, false};
        return {Outcome::NEW, 0, false};
    }
    const int err = f == Fault::EINTR_ALWAYS ? EINTR : zero ? EIO : e;
    const bool always =
        f == Fault::ERROR_ALWAYS || f == Fault::EINTR_ALWAYS || f == Fault::ZERO_ALWAYS;
    switch (step) {
        case Step::OPEN:
            return {Outcome::NOT_FOUND, err, false};
        case Step::READ:
            return {zero ? Outcome::TOO_SHORT : Outcome::CANNOT_READ, zero ? 0 : err, false};
        case Step::LOCK:
        case Step::CHECK:
        case Step::ROOM:
        case Step::OLD:
            return {Outcome::NOT_CHANGED, err, false};
        case Step::JOURNAL:
            return {Outcome::NEW_UNGUARDED, err, false};
        case Step::NEW:
            if (always && !first_new) return {Outcome::PARTLY, err, true};
            return {Outcome::NOT_CHANGED, err, false};
        case Step::FLUSH:
            return {always ? Outcome::PARTLY : Outcome::NOT_CHANGED, err, always};
        case Step::COMMIT:
            // Undone in place; a journal that cannot go only says so again.
            return {Outcome::NOT_CHANGED, err, always};
        default:  // looking for a journal, the times, closing: no step of the save's own
            return {Outcome::NEW, 0, false};
    }
}

const char* const OUTCOME_NAMES[] = {
    "new",         "new without the journal", "not found", "not read",
    "not changed", "partly changed",          "in use",    "too short"};

bool journal_exists() {
    struct stat st;
    return lstat(target::TARGET_JOURNAL_NAME, &st) == 0;
}

int64_t modified_ns() {
    struct stat st;
    EXPECT_EQ(stat("bvq.exe", &st), 0);
    return support::modified_ns(st);
}

class SaveFaultTest : public SettingsTest {
protected:
    // The file at start, with an old modification time, and the form's
    // values, which differ from it in all of its 126 bytes.
    void prepare() {
        original = TargetImage();
        original.write();
        const timespec old_times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "bvq.exe", old_times, 0), 0);
        settings::load_settings();
        settings::TargetSettings& t = settings::target_settings;
        t.cataloging_drive = 'Q';
        t.lines_per_page = -2;
        t.auto_label = 7;
        t.label_spacing = 200;
        std::memset(t.catalog_filename, 'F', sizeof t.catalog_filename);
        for (char* level : t.security_level) std::memset(level, 'L', 28);
    }
    void fresh() {
        pc::machine().reset(&host);
        settings::reset_program_state();
        host.sounds.clear();
        std::remove(target::TARGET_JOURNAL_NAME);
        prepare();
    }
    TargetImage original;

    TargetImage complete_new() const {
        TargetImage img = original;
        img.drive('Q').lines(-2).auto_label(7).spacing(200);
        for (const Place& p : setting_places())
            if (p.width > 2)
                for (uint32_t k = 0; k < p.width; ++k)
                    img.bytes[p.offset + k] = p.offset == OFF_CATALOG ? 'F' : 'L';
        return img;
    }

    // The calls of a save that goes through.
    std::vector<std::string> clean_calls() {
        fresh();
        platform::calls = faulty_calls();
        inj = Injection();
        EXPECT_TRUE(settings::save_settings());
        platform::calls = real;
        EXPECT_EQ(file_bytes(), complete_new().bytes);
        EXPECT_FALSE(journal_exists());
        return inj.calls;
    }
};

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
    for (const char* kind : {"open", "lock", "journal read", "info", "read", "times get", "room",
                             "write", "journal create", "journal write", "journal flush",
                             "folder flush", "flush", "journal remove", "close"})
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
            EXPECT_EQ(journal_exists(), x.journal_left);
            switch (x.what) {
                case Outcome::NEW:
                case Outcome::NEW_UNGUARDED:
                    EXPECT_EQ(status, -1);
                    EXPECT_TRUE(saved);
                    EXPECT_EQ(now, wanted);
                    EXPECT_EQ(row(1), "") << "a save that went through shows nothing";
                    EXPECT_EQ(settings::saved_without_journal, x.what == Outcome::NEW ? 0 : x.err);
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
                    EXPECT_EQ(row(2), reason + ".");
                    EXPECT_EQ(row(3), "nothing was changed.");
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
            if (x.what != Outcome::NEW && x.what != Outcome::NEW_UNGUARDED &&
                x.what != Outcome::PARTLY) {
                EXPECT_EQ(now, original.bytes);
                EXPECT_EQ(modified_ns(), old_time) << "a file as it was keeps its time";
            }
            // The next start: a journal left puts the old bytes back.
            const target::RecoveryResult rec = target::recover_target();
            EXPECT_EQ(rec.status, x.journal_left ? target::RecoveryStatus::UNDONE
                                                 : target::RecoveryStatus::NONE);
            EXPECT_FALSE(journal_exists());
            if (x.journal_left) {
                EXPECT_EQ(file_bytes(), original.bytes);
            }
            if (HasFailure()) return;
        }
    }
}

// The program dies at each call of the save, before it or right after it: the
// next start finds the file all old or all new, never a mix, and no journal;
// old while no new byte was written, new once the journal was gone.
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
                          Step::COMMIT) != steps.begin() + long(at) + (death == Fault::KILL_AFTER);
            if (!wrote_new) {
                EXPECT_EQ(now, original.bytes);
            } else if (committed) {
                EXPECT_EQ(now, wanted);
                EXPECT_EQ(rec.status, target::RecoveryStatus::NONE);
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
