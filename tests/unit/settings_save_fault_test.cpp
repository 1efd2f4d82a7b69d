// The save under injected faults: every file system call of the save fails in
// each way the system can make it fail, and afterwards the file is either as
// it was or holds the complete new version, and the screen says which.
#include <cerrno>
#include <string>
#include <vector>

#include "settings/target_platform.h"
#include "settings_fixture.h"

using namespace settings_test;

namespace {

const char* const PARTLY = "these settings may be new, the others are as they were:";
const char* const NOT_FOUND_FIRST = "The Brantovelquisset program was not found on your";

enum class Fault {
    NONE,
    ERROR,             // the call fails with fault_errno
    EINTR_ONCE,        // interrupted once, then as usual
    EINTR_ALWAYS,      // interrupted every time from then on
    SHORT,             // a read or write does half of what it was asked (then as usual)
    SHORT_THEN_ERROR,  // half, and the next call of the same kind fails with fault_errno
    ERROR_ALWAYS,      // this call and every later one of its kind fail with fault_errno
};

// The call of the save that fails, counted over all of the save's calls.
struct Injection {
    Fault fault = Fault::NONE;
    int fault_errno = 0;
    size_t at = 0;
    // What happened.
    std::vector<std::string> calls;
    bool fired = false;
    std::string failing_kind;
} inj;

// Whether this call fails, and how; counts it.
bool fails(const char* kind) {
    const size_t n = inj.calls.size();
    inj.calls.push_back(kind);
    if (inj.fault == Fault::NONE) return false;
    if (n == inj.at) {
        inj.fired = true;
        inj.failing_kind = kind;
        if (inj.fault == Fault::ERROR || inj.fault == Fault::ERROR_ALWAYS) {
            errno = inj.fault_errno;
            return true;
        }
        if (inj.fault == Fault::EINTR_ONCE || inj.fault == Fault::EINTR_ALWAYS) {
            errno = EINTR;
            return true;
        }
        return false;  // SHORT: the call itself shortens
    }
    if (n > inj.at && inj.failing_kind == kind) {
        if (inj.fault == Fault::EINTR_ALWAYS) {
            errno = EINTR;
            return true;
        }
        if (inj.fault == Fault::ERROR_ALWAYS) {
            errno = inj.fault_errno;
            return true;
        }
        if (inj.fault == Fault::SHORT_THEN_ERROR) {
            inj.failing_kind.clear();  // only the next one
            errno = inj.fault_errno;
            return true;
        }
    }
    return false;
}

// A fault that fails the putting back as well.
bool keeps_failing(Fault f) {
    return f == Fault::ERROR_ALWAYS || f == Fault::EINTR_ALWAYS;
}

bool shortens() {
    return inj.calls.size() - 1 == inj.at &&
           (inj.fault == Fault::SHORT || inj.fault == Fault::SHORT_THEN_ERROR);
}

namespace platform = settings::platform;
using platform::Error;
using platform::Handle;
const platform::Calls real = platform::real_calls();

platform::Calls faulty_calls() {
    platform::Calls c = real;
    c.open_target = [](const char* p, platform::Access a) {
        if (fails("open"))
            return platform::OpenResult{platform::NO_HANDLE, platform::OpenFailure::OTHER, errno};
        return real.open_target(p, a);
    };
    c.file_info = [](Handle h, platform::FileInfo& i) {
        return fails("info") ? Error(errno) : real.file_info(h, i);
    };
    c.read_at = [](Handle h, void* b, size_t n, int64_t o, size_t& got) {
        got = 0;
        if (fails("read")) return Error(errno);
        return real.read_at(h, b, shortens() && n > 1 ? n / 2 : n, o, got);
    };
    c.write_at = [](Handle h, const void* b, size_t n, int64_t o, size_t& put) {
        put = 0;
        if (fails("write")) return Error(errno);
        return real.write_at(h, b, shortens() && n > 1 ? n / 2 : n, o, put);
    };
    c.make_room = [](Handle h, int64_t o, int64_t l) {
        return fails("room") ? Error(errno) : real.make_room(h, o, l);
    };
    c.try_lock = [](Handle h, Error& err) {
        if (fails("lock")) {
            err = errno;
            return platform::LockResult::FAILED;
        }
        return real.try_lock(h, err);
    };
    c.flush = [](Handle h) { return fails("flush") ? Error(errno) : real.flush(h); };
    c.close = [](Handle h) {
        // The handle goes away whatever close says, as on Linux.
        const bool fail = fails("close");
        const Error r = real.close(h);
        return fail ? Error(errno) : r;
    };
    c.pause_ms = [](unsigned) {};
    return c;
}

class SaveFaultTest : public SettingsTest {
protected:
    // The file at start, and the form's values, which differ from it in all
    // of its 126 bytes.
    void prepare() {
        original = TargetImage();
        original.write();
        settings::load_settings();
        settings::TargetSettings& t = settings::target_settings;
        t.cataloging_drive = 'Q';
        t.lines_per_page = -2;
        t.auto_label = 7;
        t.label_spacing = 200;
        std::memset(t.catalog_filename, 'F', sizeof t.catalog_filename);
        for (char* level : t.security_level) std::memset(level, 'L', 28);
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

TEST_F(SaveFaultTest, EveryCallOfTheSaveFailingLeavesTheOldFileOrTheNewOneAndSaysWhich) {
    // The calls of a save that goes through, to fail each one in turn.
    prepare();
    platform::calls = faulty_calls();
    inj = Injection();
    ASSERT_TRUE(settings::save_settings());
    const std::vector<std::string> calls = inj.calls;
    ASSERT_EQ(file_bytes(), complete_new().bytes);
    for (const char* kind : {"open", "lock", "info", "read", "room", "write", "flush"})
        ASSERT_NE(std::find(calls.begin(), calls.end(), kind), calls.end()) << kind;

    struct Case {
        const char* what;
        Fault fault;
        int err;
    } cases[] = {
        {"EIO", Fault::ERROR, EIO},
        {"ENOSPC", Fault::ERROR, ENOSPC},
        {"EDQUOT", Fault::ERROR, EDQUOT},
        {"EFBIG", Fault::ERROR, EFBIG},
        {"EINTR once", Fault::EINTR_ONCE, 0},
        {"EINTR always", Fault::EINTR_ALWAYS, 0},
        {"short", Fault::SHORT, 0},
        {"short, then EIO", Fault::SHORT_THEN_ERROR, EIO},
        {"EIO, and every later call of its kind", Fault::ERROR_ALWAYS, EIO},
    };
    const std::vector<uint8_t> wanted = complete_new().bytes;
    for (const Case& c : cases) {
        for (size_t at = 0; at < calls.size(); ++at) {
            const std::string trace =
                std::string(c.what) + " at call " + std::to_string(at) + " (" + calls[at] + ")";
            SCOPED_TRACE(trace);
            pc::machine().reset(&host);
            settings::reset_program_state();
            host.sounds.clear();
            prepare();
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
            const std::vector<uint8_t> now = file_bytes();
            ASSERT_EQ(now.size(), original.bytes.size());
            const int reason_err = c.fault == Fault::EINTR_ALWAYS ? EINTR : c.err;
            const std::string reason = std::string(std::strerror(reason_err)) + ".";
            if (now == wanted) {
                EXPECT_EQ(status, -1);
                EXPECT_TRUE(saved);
                EXPECT_EQ(row(1), "") << "a save that went through shows nothing";
            } else if (now == original.bytes) {
                const bool busy = row(1) ==
                                  "bvq.exe is in use by another program; nothing was "
                                  "written.";
                if (busy) {
                    EXPECT_EQ(status, -1);
                    EXPECT_FALSE(saved) << "back to the form";
                    EXPECT_EQ(calls[at], "lock");
                } else if (row(1) == NOT_FOUND_FIRST) {
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(row(4), "bvq.exe: " + reason.substr(0, reason.size() - 1));
                } else if (row(3) == PARTLY) {
                    // The old bytes are back in place but could not be made to
                    // last: the disk may hold either.
                    EXPECT_EQ(status, 1);
                    EXPECT_TRUE(keeps_failing(c.fault));
                    EXPECT_EQ(calls[at], "flush");
                } else {
                    EXPECT_EQ(status, 1);
                    EXPECT_TRUE(row(1) == "The Brantovelquisset program could not be written:" ||
                                row(1) == "The Brantovelquisset program could not be read:")
                        << row(1);
                    EXPECT_EQ(row(2), reason);
                    EXPECT_EQ(row(3), "nothing was changed.");
                }
                // Only a fault that cannot be got round may keep the save from going
                // through: an interruption once and a short call are.
                EXPECT_NE(c.fault, Fault::EINTR_ONCE);
                EXPECT_NE(c.fault, Fault::SHORT);
            } else {
                // Some settings new and the others old: only when even putting the
                // old bytes back failed, and then the screen names each new one.
                EXPECT_TRUE(keeps_failing(c.fault));
                EXPECT_EQ(status, 1);
                EXPECT_EQ(row(1), "The Brantovelquisset program could not be written:");
                EXPECT_EQ(row(2), reason);
                EXPECT_EQ(row(3), PARTLY);
                std::vector<std::string> listed;
                for (int r = 4; r <= 25 && !row(r).empty(); ++r) listed.push_back(row(r).substr(2));
                for (const std::string& name : differing(now, original.bytes))
                    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
                        << name << " is new but not named";
                // Every setting not named holds its old bytes.
                for (size_t i = 0; i < settings::TARGET_FIELDS; ++i) {
                    const settings::TargetField& f = settings::target_layout[i];
                    if (std::find(listed.begin(), listed.end(), f.name) != listed.end()) continue;
                    EXPECT_EQ(original.at(f.offset, f.width),
                              std::vector<uint8_t>(now.begin() + f.offset,
                                                   now.begin() + f.offset + f.width))
                        << f.name;
                }
            }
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
