// The save's calls with a fault put in at one of them, for the fault and death
// tests: the call of that number (counted over every call the save makes)
// fails in the way asked, or the program dies before or right after it; the
// calls are named by kind ("write", "journal flush", ...) as they come, and
// each is placed among the save's steps. With the tests' fixture: the file at
// start, the form's values new in every byte, a save that goes through.
#pragma once

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"

namespace fault_calls {

using namespace settings_test;

using platform::Error;
using platform::Handle;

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
    std::set<Handle> journals;  // the journal's handles open now
    bool died = false;
};
inline Injection inj;

inline bool sized(const std::string& kind) {
    return kind == "read" || kind == "write" || kind == "journal write" || kind == "journal read";
}

// Whether this call fails, and how; counts it. zero is set for a read or
// write that is to do nothing.
inline bool fails(const std::string& kind, bool* zero = nullptr) {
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

inline bool at_fault() {
    return inj.calls.size() - 1 == inj.at;
}

inline bool shortens() {
    return at_fault() && (inj.fault == Fault::SHORT || inj.fault == Fault::SHORT_THEN_ERROR);
}

// After the call: the death that comes right after it.
template <typename R>
inline R then(R r) {
    if (at_fault() && inj.fault == Fault::KILL_AFTER) throw Killed{};
    return r;
}

inline std::string on(Handle h, const char* kind) {
    return (inj.journals.count(h) ? std::string("journal ") : std::string()) + kind;
}

inline const platform::Calls real = platform::real_calls();

inline platform::Calls faulty_calls() {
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
        if (fails(on(h, "read"), &zero)) return Error(errno);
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
    c.try_lock = [](Handle h, platform::LockKind k, Error& err) {
        if (fails("lock")) {
            err = errno;
            return platform::LockResult::FAILED;
        }
        if (inj.fault == Fault::HELD && inj.fired) return platform::LockResult::HELD;
        return then(real.try_lock(h, k, err));
    };
    c.flush = [](Handle h) { return fails(on(h, "flush")) ? Error(errno) : then(real.flush(h)); };
    c.get_times = [](Handle h, platform::FileTimes& t) {
        return fails("times get") ? Error(errno) : then(real.get_times(h, t));
    };
    c.put_times = [](Handle h, const platform::FileTimes& t) {
        return fails("times put") ? Error(errno) : then(real.put_times(h, t));
    };
    c.close = [](Handle h) {
        // A death at a close, which a destructor may make, is noted rather
        // than thrown: the process would end with the file closed.
        const bool dies = inj.calls.size() == inj.at &&
                          (inj.fault == Fault::KILL_BEFORE || inj.fault == Fault::KILL_AFTER);
        const std::string kind = on(h, "close");
        inj.journals.erase(h);
        if (dies) {
            inj.calls.push_back(kind);
            inj.fired = inj.died = true;
            return real.close(h);
        }
        // The handle goes away whatever close says, as on Linux.
        const bool fail = fails(kind);
        const Error r = real.close(h);
        return fail ? Error(errno) : r;
    };
    c.create_new = [](const char* p, Handle& h) {
        if (fails("journal create")) return Error(errno);
        const Error err = real.create_new(p, h);
        if (err == 0) inj.journals.insert(h);
        return then(err);
    };
    c.flush_folder = [](const char* p) {
        return fails("folder flush") ? Error(errno) : then(real.flush_folder(p));
    };
    c.open_journal = [](const char* p, platform::Access a, Handle t, Handle& h,
                        platform::JournalFacts& f) {
        h = platform::NO_HANDLE;
        if (fails("journal open")) return Error(errno);
        const Error err = real.open_journal(p, a, t, h, f);
        if (h != platform::NO_HANDLE) inj.journals.insert(h);
        return then(err);
    };
    c.random_bytes = [](void* b, size_t n) {
        return fails("random") ? Error(errno) : then(real.random_bytes(b, n));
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
    LOOK,  // looking for a journal before the save begins
    CHECK,
    READ,
    TIMES,
    ROOM,
    OLD,
    JOURNAL,  // the nonce, creating, writing or flushing the journal, flushing its folder
    NEW,
    FLUSH,
    SEAL,    // the journal turned finished and flushed: the save is done
    FINISH,  // telling it by name, removing it, flushing its folder
    CLOSE,   // closing a file: what was written is written
};

inline std::vector<Step> steps_of(const std::vector<std::string>& calls) {
    std::vector<Step> steps;
    bool journal = false, flushed = false, sealed = false;
    int infos = 0;
    for (const std::string& k : calls) {
        Step s = Step::CLOSE;
        if (k == "open")
            s = Step::OPEN;
        else if (k == "info")
            s = ++infos == 1 ? Step::OPEN : Step::CHECK;
        else if (k == "lock")
            s = Step::LOCK;
        else if (k == "journal open")
            s = journal ? Step::FINISH : Step::LOOK;
        else if (k == "read")
            s = Step::READ;
        else if (k == "times get")
            s = Step::TIMES;
        else if (k == "room")
            s = Step::ROOM;
        else if (k == "write")
            s = journal ? Step::NEW : Step::OLD;
        else if (k == "random" || k == "journal create" || k == "folder flush" ||
                 ((k == "journal write" || k == "journal flush") && !flushed))
            s = flushed ? Step::FINISH : Step::JOURNAL, journal = true;
        else if (k == "journal write" || k == "journal flush")
            s = Step::SEAL, sealed = true;
        else if (k == "flush")
            s = Step::FLUSH, flushed = true;
        else if (k == "journal read" || k == "journal remove")
            s = Step::FINISH;
        else if (k == "close" || k == "journal close")
            s = Step::CLOSE;
        else
            ADD_FAILURE() << "a call the table does not know: " << k;
        steps.push_back(s);
    }
    EXPECT_TRUE(sealed);
    return steps;
}


inline bool journal_exists() {
    struct stat st;
    return lstat(target::TARGET_JOURNAL_NAME, &st) == 0;
}

inline int64_t modified_ns() {
    struct stat st;
    EXPECT_EQ(stat("bvq.exe", &st), 0);
    return support::modified_ns(st);
}

class SaveFaultTest : public settings_test::SettingsTest {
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

}  // namespace fault_calls
