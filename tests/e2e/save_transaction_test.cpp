// The save as a user meets it when something else happens at the same time: a file size
// limit, a full file system, another program changing the file, a second copy of the
// program saving too, a signal in the middle of the writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

using keys::ESC;
using keys::F10;

const char* const CHANGED = "bvq.exe was changed by another program since it was read.";
const char* const CHANGED_CHOICE =
    "F10 writes these settings over it; any other key goes back to the form.";
const std::vector<std::string> NOTHING_CHANGED_BY(const char* reason) {
    return {"The Brantovelquisset program could not be written:", std::string(reason) + ".",
            "nothing was changed."};
}

testing::AssertionResult wait_drive(Session& s, const std::string& letter) {
    return s.wait_for(
        [&] { return s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1) == letter; },
        "the typed drive letter");
}

// The form opened and the drive typed over with a d: one edit for the save to write.
testing::AssertionResult edit_drive(ProgramRun& run) {
    if (testing::AssertionResult opened = run.open_form(); !opened) return opened;
    run.session().send("d");
    return wait_drive(run.session(), "d");
}

testing::AssertionResult wait_question(Session& s) {
    return s.wait_for([&] { return s.row_text(1) == CHANGED && s.row_text(3) == CHANGED_CHOICE; },
                      "the question whether to write over the other program's change");
}

// The program with the shim that raises `sig` inside the save's first write.
void preload_signal(SessionOptions& o, int sig) {
    o.env.emplace_back("LD_PRELOAD", BVQ_SIGNAL_SHIM);
    o.env.emplace_back("BVQ_RAISE_IN_PWRITE", std::to_string(sig));
    // A sanitizer build wants its runtime first; the shim only passes calls on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                           "verify_asan_link_order=0");
}

TEST(SaveTransaction, ASignalInTheMiddleOfTheWritesWaitsForTheSaveToComplete) {
    // Every signal that ends a process by default and may wait; SIGXFSZ is ignored during
    // the save instead, so that a write past the limit fails and is reported.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                    SIGPIPE, SIGXCPU, SIGXFSZ, SIGTSTP}) {
        SCOPED_TRACE(strsignal(sig));
        RunOptions o;
        preload_signal(o.session, sig);
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(edit_drive(run));
        press(s, {F10});

        EXPECT_EQ(s.wait_exit(), 0) << "a completed save ends as one\n" << s.dump();
        EXPECT_FALSE(s.altscreen());
        const Bytes now = run.target_now();
        EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
        EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'D'}));
    }
}

TEST(SaveTransaction, AWritePastTheFileSizeLimitChangesNothingAndSaysSo) {
    // Without a signal, and with one pending that must not cut the message short.
    for (int sig : {0, SIGTERM}) {
        SCOPED_TRACE(sig);
        RunOptions o;
        // 512 bytes: the first settings lie below the limit, the drive above it.
        o.shell = "ulimit -f 1 && exec \"$0\"";
        if (sig) preload_signal(o.session, sig);
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(edit_drive(run));
        press(s, {F10});

        expect_end_with(s, 1, NOTHING_CHANGED_BY("File too large"));
        EXPECT_TRUE(run.target_unchanged());
        EXPECT_NE(access(run.dir().file("bvq.exe-journal").c_str(), F_OK), 0);
    }
}

TEST(SaveTransaction, AChangeByAnotherProgramIsNeverUndoneWithoutAsking) {
    struct Case {
        const char* what;
        bool replace;  // a new file renamed over the old one, rather than a change in place
        uint8_t drive;
    } cases[] = {
        {"the drive changed in place", false, 'X'},
        // The same bytes as at the start, but another file: what was loaded is gone.
        {"another file with the same bytes renamed over it", true, 'C'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(edit_drive(run));
        Bytes theirs = run.original();
        theirs[target::DRIVE.offset] = c.drive;
        if (c.replace) {
            write_bytes(run.dir().file("new.exe"), theirs);
            ASSERT_EQ(std::rename(run.dir().file("new.exe").c_str(), run.target_path().c_str()), 0);
        } else {
            write_bytes(run.target_path(), theirs);
        }
        const PathState swapped = path_state(run.target_path());

        press(s, {F10});
        ASSERT_TRUE(wait_question(s));
        EXPECT_EQ(run.target_now(), theirs) << "nothing written before the answer";
        press(s, {ESC});
        ASSERT_TRUE(
            s.wait_for([&] { return s.row_text(1).find(texts::FORM_TITLE) != std::string::npos; },
                       "the form again"));
        EXPECT_TRUE(wait_drive(s, "d")) << "the edit is still there";
        EXPECT_EQ(run.target_now(), theirs);

        // Asked again, and this time told to write over it.
        press(s, {F10});
        ASSERT_TRUE(wait_question(s));
        press(s, {F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        const Bytes now = run.target_now();
        EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'D'}));
        EXPECT_TRUE(only_ranges_differ(theirs, now, target::all_settings()));
        EXPECT_EQ(path_state(run.target_path()), swapped) << "the file there now, in place";
    }
}

using support::RecordLockHolder;

// Both screens that write nothing leave the program running, and whatever ends it
// there (Ctrl+C typed, SIGTERM) ends it at once, with the file as it was.
TEST(SaveTransaction, TheScreensThatWroteNothingCanStillBeLeftWithCtrlCOrASignal) {
    struct Ender {
        const char* what;
        int status;
        void (*end)(Session&);
    } enders[] = {
        {"Ctrl+C", 128 + SIGINT, [](Session& s) { s.send("\x03"); }},
        {"SIGTERM", 128 + SIGTERM, [](Session& s) { s.send_signal(SIGTERM); }},
    };
    for (bool busy : {false, true}) {
        for (const Ender& e : enders) {
            SCOPED_TRACE(std::string(busy ? "in use, " : "changed, ") + e.what);
            ProgramRun run;
            Session& s = run.session();
            ASSERT_TRUE(edit_drive(run));
            std::unique_ptr<RecordLockHolder> holder;
            Bytes theirs = run.original();
            if (busy) {
                holder = std::make_unique<RecordLockHolder>(run.target_path());
                ASSERT_TRUE(holder->locked());
            } else {
                theirs[target::DRIVE.offset] = 'X';
                write_bytes(run.target_path(), theirs);
            }
            press(s, {F10});
            if (busy) {
                // What it says while it waits, then what it found.
                EXPECT_TRUE(
                    s.wait_for_row(1, "bvq.exe is in use by another program; waiting for it..."));
                ASSERT_TRUE(s.wait_for_row(
                    1, "bvq.exe is in use by another program; nothing was written."));
            } else {
                ASSERT_TRUE(wait_question(s));
            }
            e.end(s);
            EXPECT_EQ(s.wait_exit(), e.status) << s.dump();
            EXPECT_FALSE(s.altscreen());
            EXPECT_EQ(run.target_now(), theirs);
        }
    }
}

TEST(SaveTransaction, TwoCopiesSavingAtOnceNeverMixTheirSettings) {
    ProgramRun first;
    SessionOptions o;
    o.cwd = first.dir().path();
    Session second({BVQ_BINARY}, o);
    Session* sessions[] = {&first.session(), &second};
    const char* letters[] = {"a", "b"};

    ASSERT_TRUE(first.open_form());
    ASSERT_TRUE(second.wait_for_text(texts::NOTICE_PROMPT));
    second.send(" ");
    ASSERT_TRUE(second.wait_for_text(texts::FORM_TITLE));
    for (int i = 0; i < 2; ++i) {
        sessions[i]->send(letters[i]);
        // Each also types a level of its own (the drive letter moved the cursor on to
        // the spacing), so that a mix would show.
        press(*sessions[i],
              {keys::TAB, keys::TAB, keys::TAB, keys::CTRL_END, std::string("Copy ") + letters[i]});
        ASSERT_TRUE(sessions[i]->wait_for(
            [&] { return sessions[i]->text_at(14, 27, 6) == std::string("Copy ") + letters[i]; },
            "the typed level"));
    }
    // F10 in both, as close together as the terminal allows.
    press(first.session(), {F10});
    press(second, {F10});

    // One saves and ends; the other finds the file changed under it and asks.
    bool asks[2];
    for (int i = 0; i < 2; ++i) asks[i] = bool(wait_question(*sessions[i]));
    ASSERT_NE(asks[0], asks[1]) << first->dump() << second.dump();
    const int saver = asks[0] ? 1 : 0;
    EXPECT_EQ(sessions[saver]->wait_exit(), 0);
    const Bytes saved = first.target_now();
    EXPECT_TRUE(only_ranges_differ(first.original(), saved, target::all_settings()));
    EXPECT_TRUE(region_is(saved, target::DRIVE.offset, {uint8_t(std::toupper(letters[saver][0]))}));
    const std::string level = std::string("Copy ") + letters[saver];
    EXPECT_TRUE(region_is(saved, target::SECURITY_LEVEL[0].offset, to_bytes(level)));

    // The other leaves without writing over it.
    Session& other = *sessions[1 - saver];
    press(other, {ESC});
    ASSERT_TRUE(other.wait_for_text(texts::FORM_TITLE));
    press(other, {ESC});
    EXPECT_EQ(other.wait_exit(), 0);
    EXPECT_EQ(first.target_now(), saved);
}

// A file system of its own, which only a mount namespace gives without privileges, and a
// hole punched into a file on it.
bool can_mount_tmpfs(const TempDir& d) {
    const std::string probe = d.file("probe");
    const std::string cmd = "mkdir " + probe +
                            " && unshare -rm sh -c 'mount -t tmpfs -o size=64k "
                            "probe " +
                            probe + " && head -c 8192 /dev/zero >" + probe +
                            "/f && fallocate -p -o 0 -l 4096 " + probe + "/f' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::vector<std::string> not_found_because(const char* reason) {
    return {texts::NOT_FOUND[0], texts::NOT_FOUND[1], texts::NOT_FOUND[2],
            std::string("bvq.exe: ") + reason};
}

TEST(SaveTransaction, AFileThatCannotBeOpenedIsReportedWithTheSystemsReason) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        mode_t mode;
        bool at_save;  // the form opens, and F10 meets the failure
        const char* reason;
    } cases[] = {
        {"missing", [](const TempDir& d) { unlink(d.file("bvq.exe").c_str()); }, 0644, false,
         "No such file or directory"},
        {"a directory",
         [](const TempDir& d) {
             unlink(d.file("bvq.exe").c_str());
             mkdir(d.file("bvq.exe").c_str(), 0755);
         },
         0644, false, "Is a directory"},
        {"unreadable", nullptr, 0200, false, "Permission denied"},
        {"read-only", nullptr, 0444, true, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o;
        o.target_mode = c.mode;
        o.session.unprivileged = true;
        o.prepare = c.make;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.pass_notice());
        if (c.at_save) {
            ASSERT_TRUE(run.wait_form());
            press(s, {F10});
        }
        expect_end_with(s, 1, not_found_because(c.reason));
        EXPECT_EQ(rows_reading(s, not_found_because(c.reason)), 1) << s.dump();
    }
}

TEST(SaveTransaction, AHoleInAFullFileSystemIsFoundBeforeAnythingChanges) {
    TempDir scratch;
    if (!can_mount_tmpfs(scratch))
        GTEST_SKIP() << "no tmpfs in a mount namespace here (unshare -rm), or no hole "
                        "punching on it; the unit tests cover a full disk at each call of the save";
    RunOptions o;
    // A small tmpfs with a copy of bvq.exe whose page of texts is a hole, filled to the
    // last page; the file as the program left it is copied out for the test.
    o.shell = R"(mkdir fs && exec unshare -rm sh -c '
        mount -t tmpfs -o size=256k bvqtest fs || exit 90
        cp bvq.exe fs/bvq.exe && fallocate -p -o 53248 -l 4096 fs/bvq.exe || exit 91
        cp fs/bvq.exe before.exe
        dd if=/dev/zero of=fs/fill bs=4096 >/dev/null 2>&1
        cd fs && "$1"; status=$?; cp bvq.exe ../after.exe; exit $status' sh "$0")";
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(edit_drive(run)) << s.dump();
    press(s, {F10});

    expect_end_with(s, 1, NOTHING_CHANGED_BY("No space left on device"));
    EXPECT_EQ(read_bytes(run.dir().file("after.exe")), read_bytes(run.dir().file("before.exe")));
}

TEST(SaveTransaction, AReadOnlyFileSystemShowsTheFormAndSaysWhyAtTheSave) {
    TempDir scratch;
    if (!can_mount_tmpfs(scratch)) GTEST_SKIP() << "no mount namespace here (unshare -rm)";
    RunOptions o;
    o.shell = R"(mkdir fs && exec unshare -rm sh -c '
        mount -t tmpfs -o size=256k bvqtest fs && cp bvq.exe fs/bvq.exe || exit 90
        mount -o remount,ro fs || exit 91
        cd fs && exec "$1"' sh "$0")";
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(run.open_form()) << s.dump();
    press(s, {F10});
    expect_end_with(s, 1, not_found_because("Read-only file system"));
}

}  // namespace
}  // namespace e2e
