// The save meets another program: a file changed since it was read, a file
// another program holds locked. The user decides; no edit is lost meanwhile.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"

using namespace settings_test;
using console::KEY_ESC;
using console::KEY_F10;

namespace {

const char* const CHANGED_1 = "bvq.exe was changed by another program since it was read.";
const char* const CHANGED_2 =
    "F10 writes these settings over it; any other key goes back to the form.";
const char* const BUSY_1 = "bvq.exe is in use by another program; nothing was written.";
const char* const BUSY_2 = "Press any key to go back to the form";
// The drive field keeps the letter as typed.
const char* const DRIVE_ROW_AS_TYPED = "        Cataloging Drive: d";

// The question screens write nothing and leave the program running: every
// signal the save held is let in again while they wait.
testing::AssertionResult signals_let_in() {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        if (sigismember(&now, sig)) return testing::AssertionFailure() << strsignal(sig) << " held";
    return testing::AssertionSuccess();
}

class ConflictTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        original.write();
    }
    // Another program's change: the drive and a level, in place.
    void change_behind_the_form() {
        const int fd = open("bvq.exe", O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "X", 1, OFF_DRIVE), 1);
        ASSERT_EQ(pwrite(fd, "Theirs", 6, OFF_LEVEL[2]), 6);
        close(fd);
        theirs = file_bytes();
    }
    void expect_question(const char* first, const char* second, int tones) {
        EXPECT_EQ(row(1), first);
        EXPECT_EQ(row(2), "");
        EXPECT_EQ(row(3), second);
        for (int r = 4; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
        EXPECT_EQ(host.tones(), tones);
    }
    // The form is back with the typed drive, editing where it stopped.
    void expect_form_as_left() {
        EXPECT_EQ(row(1), "                              B V Q C O N F G");
        EXPECT_EQ(row(6), DRIVE_ROW_AS_TYPED);
        EXPECT_EQ(support::cursor(), (support::Cursor{8, 27}));
    }
    TargetImage original;
    std::vector<uint8_t> theirs;
};

TEST_F(ConflictTest, AChangedFileIsWrittenOverOnlyWhenTheUserSaysSo) {
    host.key(' ').key('d');  // the drive, typed; the pass moves on to the spacing
    host.then([&](pc::Machine&) { change_behind_the_form(); });
    host.key(KEY_F10);
    host.then([&](pc::Machine&) {
        expect_question(CHANGED_1, CHANGED_2, 1);
        EXPECT_TRUE(signals_let_in());
        EXPECT_EQ(file_bytes(), theirs) << "nothing written before the answer";
    });
    host.key(KEY_ESC);  // any key but F10: back to the form
    host.then([&](pc::Machine&) {
        expect_form_as_left();
        EXPECT_EQ(file_bytes(), theirs);
    });
    host.key(KEY_F10);
    host.then([&](pc::Machine&) { expect_question(CHANGED_1, CHANGED_2, 2); });
    host.key(KEY_F10);

    const int status = run_program();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(host.pending(), 0u);
    const std::vector<uint8_t> now = file_bytes();
    EXPECT_EQ(now[OFF_DRIVE], 'D');
    // The form's level, over the other program's.
    TargetImage saved;
    saved.bytes = now;
    EXPECT_EQ(saved.at(OFF_LEVEL[2], LEVEL_WIDTH), bytes_of(padded("Secret", 27) + '\0'));
}

// Row 1 each time the program waits on the PC's clock: what the screen shows
// while the save waits for the lock.
struct WaitWatchingHost : support::ScriptedHost {
    struct Wait {
        std::string row1;
        uint64_t us;
    };
    std::vector<Wait> waits_seen;
    void sleep(pc::Machine& m, uint64_t us) override {
        waits_seen.push_back({row(1), us});
        ScriptedHost::sleep(m, us);
    }
};
const char* const WAITING = "bvq.exe is in use by another program; waiting for it...";

class LockTest : public SettingsFixture<WaitWatchingHost> {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        original.write();
    }
    TargetImage original;
};

TEST_F(LockTest, ALockedFileIsReportedAfterSayingThatItWaitsAndTheFormComesBack) {
    support::RecordLockHolder holder("bvq.exe");
    ASSERT_TRUE(holder.locked());

    host.key(' ').key('d').key(KEY_F10);
    host.then([&](pc::Machine&) {
        EXPECT_EQ(row(1), BUSY_1);
        EXPECT_EQ(row(3), BUSY_2);
        EXPECT_EQ(host.tones(), 1);
        EXPECT_TRUE(signals_let_in());
        EXPECT_EQ(file_bytes(), original.bytes);
        // It waited for a while, and not for ever, saying so all the time;
        // then came the question's tone.
        uint64_t waited_us = 0;
        size_t n = 0;
        for (; n < host.waits_seen.size() && host.waits_seen[n].row1 == WAITING; ++n)
            waited_us += host.waits_seen[n].us;
        EXPECT_GE(waited_us, target::LOCK_WAIT_MS * 1000u);
        EXPECT_LE(waited_us, (target::LOCK_WAIT_MS + target::LOCK_POLL_MS) * 1000u);
        ASSERT_LT(n, host.waits_seen.size());
        EXPECT_EQ(host.waits_seen[n].row1, BUSY_1);
        host.waits_seen.clear();
    });
    host.key(' ');
    host.then([&](pc::Machine&) {
        EXPECT_EQ(row(1), "                              B V Q C O N F G");
        EXPECT_EQ(row(6), DRIVE_ROW_AS_TYPED);
        EXPECT_EQ(support::cursor(), (support::Cursor{8, 27}));
        holder.release();
    });
    host.key(KEY_F10);

    const int status = run_program();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(file_bytes()[OFF_DRIVE], 'D');
    for (const auto& w : host.waits_seen)
        EXPECT_NE(w.row1, WAITING) << "a free lock is taken without waiting";
}

// Another program may lock the file in any of the system's ways; each keeps
// the save out until it is released.
struct LockKind {
    enum Way { FLOCK, OPEN_FILE_DESCRIPTION, RECORD } way;
    const char* name;
    bool (*take)(int fd);
    bool in_child;  // a record lock of our own process would not keep us out
};
const LockKind LOCK_KINDS[] = {
    {LockKind::FLOCK, "Flock", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }, false},
    {LockKind::OPEN_FILE_DESCRIPTION, "OpenFileDescriptionLock",
     [](int fd) {
         struct flock range {};
         range.l_type = F_RDLCK;
         range.l_whence = SEEK_SET;
         range.l_start = OFF_LINES;
         range.l_len = 1;
         return support::ofd_lock(fd, range);
     },
     false},
    {LockKind::RECORD, "RecordLock",
     [](int fd) {
         struct flock range {};
         range.l_type = F_RDLCK;
         range.l_whence = SEEK_SET;
         range.l_start = OFF_CATALOG;
         range.l_len = 1;
         return fcntl(fd, F_SETLK, &range) == 0;
     },
     true},
};

void PrintTo(const LockKind& k, std::ostream* os) {
    *os << k.name;
}

// Whether a flock here keeps out another process's record lock: one kind of
// lock on macOS and the BSDs, two on Linux.
bool flock_meets_record_locks() {
    const int fd = open("bvq.exe", O_RDONLY);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int other = open("bvq.exe", O_RDONLY);
        struct flock range {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        _exit(other >= 0 && fcntl(other, F_SETLK, &range) == 0 ? 0 : 1);
    }
    int status = 0;
    const bool met = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 1;
    close(fd);
    return met;
}

class LockKindTest : public ConflictTest, public testing::WithParamInterface<LockKind> {};

TEST_P(LockKindTest, ALockAnotherProgramHoldsKeepsTheSaveOutUntilReleased) {
    const LockKind& k = GetParam();
    if (k.way == LockKind::OPEN_FILE_DESCRIPTION && !support::OFD_LOCKS)
        GTEST_SKIP() << "F_OFD_SETLK is not defined here";
    // The portable build takes record locks alone (BVQ_PORTABLE_POSIX).
    if (k.way == LockKind::FLOCK && BVQ_PORTABLE_BUILD && !flock_meets_record_locks())
        GTEST_SKIP() << "a flock is a kind of lock of its own here, which this build does not take";
    platform::calls.pause_ms = [](unsigned) {};
    settings::load_settings();
    settings::target_settings.cataloging_drive = 'E';
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t child = -1;
    int holder = -1;
    if (k.in_child) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(to_child[1]);
            const int fd = open("bvq.exe", O_RDONLY);
            const char ok = fd >= 0 && k.take(fd) ? 'y' : 'n';
            char c;
            if (write(from_child[1], &ok, 1) == 1) (void)!read(to_child[0], &c, 1);
            _exit(0);
        }
        char ok = 0;
        ASSERT_EQ(read(from_child[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
    } else {
        holder = open("bvq.exe", O_RDONLY);
        ASSERT_TRUE(k.take(holder));
    }

    EXPECT_EQ(settings_test::save_target_settings(false).status, target::FileStatus::BUSY);
    EXPECT_EQ(file_bytes(), original.bytes);

    if (child > 0) {
        close(to_child[1]);
        waitpid(child, nullptr, 0);
    } else {
        close(holder);
        close(to_child[1]);
    }
    for (int fd : {to_child[0], from_child[0], from_child[1]}) close(fd);
    EXPECT_EQ(settings_test::save_target_settings(false).status, target::FileStatus::OK);
    EXPECT_EQ(file_bytes()[OFF_DRIVE], 'E');
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LockKindTest, testing::ValuesIn(LOCK_KINDS),
                         [](const testing::TestParamInfo<LockKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
