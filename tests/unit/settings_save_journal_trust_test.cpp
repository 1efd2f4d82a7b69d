// Which journal a start trusts, and what a save does past one it does not: only
// a regular file of one name, owned by the user running the program or by
// bvq.exe's owner, that nobody else may write, in this program's exact format
// and over exactly the nine settings' ranges is applied; anything else stays as
// it is, untouched, named, and no save runs past it. And the finer points: the
// order of a start's steps, times that could not be read, a save with nothing
// to write, a lock held at the start, the nonce that tells a save its journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "journal_fixture.h"

using namespace settings_test;
using target::NotOurs;
using target::RecoveryStatus;

namespace {

class TrustTest : public SettingsTest {
public:
    // A save killed before its seal: the journal live and whole, the file new.
    void interrupted_save() {
        original.write();
        settings::load_settings();
        settings::target_settings.cataloging_drive = 'Q';
        std::memset(settings::target_settings.security_level[2], 'L', 27);
        platform::calls = dying_at_seal();
        EXPECT_THROW(save_target_settings(false), Killed);
        platform::calls = platform::real_calls();
        saved = file_bytes();
        journal = file_bytes(JOURNAL);
        ASSERT_EQ(journal.size(), target::journal::format::size_for(target_ranges()));
    }
    // A save of a new drive from a fresh load: what it says.
    target::FileResult save_drive(uint8_t drive) {
        settings::load_settings();
        settings::target_settings.cataloging_drive = drive;
        return save_target_settings(false);
    }
    TargetImage original;
    std::vector<uint8_t> saved, journal;
};

// Each thing that may stand in the journal's place and is no journal of ours:
// a start leaves it and the file as they are and says what it is; a save
// writes nothing past it.
TEST_F(TrustTest, WhatIsNoJournalOfOursIsLeftAndStopsTheSave) {
    struct Case {
        const char* what;
        std::function<void(TrustTest&)> make;
        NotOurs why;
    } cases[] = {
        {"a symbolic link", [](TrustTest&) { ASSERT_EQ(symlink("bvq.exe", JOURNAL), 0); },
         NotOurs::LINK},
        {"a dangling symbolic link",
         [](TrustTest&) { ASSERT_EQ(symlink("nowhere", JOURNAL), 0); }, NotOurs::LINK},
        {"a FIFO", [](TrustTest&) { ASSERT_EQ(mkfifo(JOURNAL, 0600), 0); }, NotOurs::NOT_REGULAR},
        {"a folder", [](TrustTest&) { ASSERT_EQ(mkdir(JOURNAL, 0700), 0); }, NotOurs::FOLDER},
        {"a text file", [](TrustTest&) { put_journal(bytes_of("my notes on bvq.exe\n")); },
         NotOurs::FORMAT},
        {"a sparse file of 1 GiB",
         [](TrustTest&) {
             put_journal({});
             ASSERT_EQ(truncate(JOURNAL, off_t(1) << 30), 0);
         },
         NotOurs::FORMAT},
        {"a hard link to bvq.exe", [](TrustTest&) { ASSERT_EQ(link("bvq.exe", JOURNAL), 0); },
         NotOurs::HARD_LINK},
        {"our journal with a second name",
         [](TrustTest& t) {
             put_journal(t.journal);
             ASSERT_EQ(link(JOURNAL, "copy"), 0);
         },
         NotOurs::HARD_LINK},
        {"our journal, writable by the group",
         [](TrustTest& t) { put_journal(t.journal, 0620); }, NotOurs::WRITABLE},
        {"our journal, writable by anybody",
         [](TrustTest& t) { put_journal(t.journal, 0606); }, NotOurs::WRITABLE},
        {"an empty file anybody may write", [](TrustTest&) { put_journal({}, 0666); },
         NotOurs::WRITABLE},
        {"a journal over other ranges",
         [](TrustTest& t) {
             target::Ranges header;
             header.list[header.count++] = {0, 16, 0, 0};
             put_journal(journal_for(t.original.bytes, t.saved, header));
         },
         NotOurs::RANGES},
        {"a journal over no ranges",
         [](TrustTest& t) { put_journal(journal_for(t.original.bytes, t.saved, target::Ranges())); },
         NotOurs::RANGES},
        {"a journal over one setting fewer",
         [](TrustTest& t) {
             target::Ranges fewer = target_ranges();
             --fewer.count;
             put_journal(journal_for(t.original.bytes, t.saved, fewer));
         },
         NotOurs::RANGES},
    };
    interrupted_save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(JOURNAL);
        std::remove("copy");
        rmdir(JOURNAL);
        TargetImage now;
        now.bytes = saved;
        now.write();
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "bvq.exe", times, 0), 0);
        c.make(*this);
        struct stat there;
        ASSERT_EQ(lstat(JOURNAL, &there), 0);

        const target::RecoveryResult r = target::recover_target();
        EXPECT_EQ(r.status, RecoveryStatus::NOT_OURS);
        EXPECT_EQ(r.why, c.why);
        const target::FileResult s = save_drive('E');
        EXPECT_EQ(s.status, target::FileStatus::JOURNAL_IN_WAY);
        EXPECT_EQ(s.in_way.status, RecoveryStatus::NOT_OURS);
        EXPECT_EQ(s.in_way.why, c.why);

        EXPECT_EQ(file_bytes(), saved) << "never written";
        EXPECT_EQ(modified_ns(), 1000000000LL * 1000000000LL) << "no time put back";
        struct stat after;
        ASSERT_EQ(lstat(JOURNAL, &after), 0) << "never removed";
        EXPECT_EQ(after.st_ino, there.st_ino);
        EXPECT_EQ(after.st_mode, there.st_mode);
        EXPECT_EQ(after.st_size, there.st_size);
        if (HasFailure()) return;
    }
}

// The tests run as root in CI: a journal another user owns is none of ours,
// but one that bvq.exe's own owner left is, whoever runs the program.
TEST_F(TrustTest, AJournalOfAnotherUserIsLeftOneOfTheFilesOwnerIsApplied) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    interrupted_save();
    ASSERT_EQ(chown(JOURNAL, 65534, 65534), 0);

    target::RecoveryResult r = target::recover_target();
    EXPECT_EQ(r.status, RecoveryStatus::NOT_OURS);
    EXPECT_EQ(r.why, NotOurs::OWNER);
    EXPECT_EQ(file_bytes(), saved);
    EXPECT_EQ(target::recovery_note(r),
              "bvq.exe-journal is not this program's journal: another user owns it.\n"
              "It was left as it is; nothing is saved while it is there. It may be removed.\n");

    ASSERT_EQ(chown("bvq.exe", 65534, 65534), 0);
    r = target::recover_target();
    EXPECT_EQ(r.status, RecoveryStatus::UNDONE);
    EXPECT_EQ(file_bytes(), original.bytes);
}

// A save killed before its seal; another program then changes a setting, so
// no start applies the journal. The saves after it write nothing while it is
// there, so nothing they said they saved is ever rolled back; once the user
// removes it, a save goes through with its own guard.
TEST_F(TrustTest, AStaleJournalStopsEverySaveUntilItIsRemoved) {
    interrupted_save();
    {
        const int fd = open("bvq.exe", O_WRONLY);
        ASSERT_EQ(pwrite(fd, "\x32\x00", 2, OFF_LINES), 2);  // lines per page 50
        close(fd);
    }
    const std::vector<uint8_t> theirs = file_bytes();
    EXPECT_EQ(target::recover_target().status, RecoveryStatus::TARGET_CHANGED);

    for (int attempt = 0; attempt < 2; ++attempt) {
        const target::FileResult s = save_drive('E');
        EXPECT_EQ(s.status, target::FileStatus::JOURNAL_IN_WAY);
        EXPECT_EQ(s.in_way.status, RecoveryStatus::TARGET_CHANGED);
        EXPECT_EQ(file_bytes(), theirs);
        EXPECT_EQ(target::recover_target().status, RecoveryStatus::TARGET_CHANGED);
        EXPECT_EQ(file_bytes(), theirs) << "never rolled back";
    }
    ASSERT_EQ(std::remove(JOURNAL), 0);
    EXPECT_EQ(save_drive('E').status, target::FileStatus::OK);
    EXPECT_EQ(file_bytes()[OFF_DRIVE], 'E');
    EXPECT_EQ(file_bytes()[OFF_LINES], 0x32);
    EXPECT_FALSE(journal_exists());
}

// What a save finds of a journal of ours before it begins: a finished one (its
// removal lost to a power cut) and a torn one go without a word or with one;
// anything that stays stops the save; something taking the journal's name
// between the look and the creation does too.
TEST_F(TrustTest, ASaveRunsPastOnlyAJournalItCouldSettle) {
    interrupted_save();
    std::vector<uint8_t> finished = journal;
    finished[target::journal::format::STATE_AT] = target::journal::format::FINISHED;
    put_journal(finished);
    EXPECT_EQ(save_drive('E').status, target::FileStatus::OK);
    EXPECT_FALSE(journal_exists());

    put_journal({journal.begin(), journal.begin() + 40});
    EXPECT_EQ(save_drive('F').status, target::FileStatus::OK);
    EXPECT_FALSE(journal_exists());

    put_journal({});  // created, never written: ours, torn
    EXPECT_EQ(target::recover_target().status, RecoveryStatus::TORN);
    EXPECT_FALSE(journal_exists());

    platform::calls.create_new = [](const char*, platform::Handle&) {
        return platform::Error(EEXIST);
    };
    const std::vector<uint8_t> before = file_bytes();
    const target::FileResult s = save_drive('G');
    EXPECT_EQ(s.status, target::FileStatus::JOURNAL_IN_WAY);
    EXPECT_EQ(s.in_way.status, RecoveryStatus::CANNOT_USE);
    EXPECT_EQ(file_bytes(), before);
}

// The calls of a start that puts a save back, in order: every old byte
// written, then flushed, then the journal sealed and flushed, and only then
// removed and its folder flushed.
TEST_F(TrustTest, AStartWritesFlushesSealsAndOnlyThenRemoves) {
    interrupted_save();
    static std::vector<std::string> order;
    static platform::Handle journal_handle;
    order.clear();
    journal_handle = platform::NO_HANDLE;
    platform::calls.open_journal = [](const char* p, platform::Access a, platform::Handle t,
                                      platform::Handle& h, platform::JournalFacts& f) {
        const platform::Error err = platform::real_calls().open_journal(p, a, t, h, f);
        if (a == platform::Access::UPDATE) journal_handle = h;
        return err;
    };
    platform::calls.write_at = [](platform::Handle h, const void* b, size_t n, int64_t o,
                                  size_t& put) {
        order.push_back(h == journal_handle ? "seal" : "write");
        return platform::real_calls().write_at(h, b, n, o, put);
    };
    platform::calls.flush = [](platform::Handle h) {
        order.push_back(h == journal_handle ? "seal flush" : "flush");
        return platform::real_calls().flush(h);
    };
    platform::calls.remove = [](const char* p) {
        order.push_back("remove");
        return platform::real_calls().remove(p);
    };
    platform::calls.flush_folder = [](const char* p) {
        order.push_back("folder flush");
        return platform::real_calls().flush_folder(p);
    };

    EXPECT_EQ(target::recover_target().status, RecoveryStatus::UNDONE);
    // The drive and the level were new: two settings written back.
    EXPECT_EQ(order, (std::vector<std::string>{"write", "write", "flush", "seal", "seal flush",
                                               "remove", "folder flush"}));
    EXPECT_EQ(file_bytes(), original.bytes);
}

// A save whose file's times could not be read keeps no times in its journal:
// the start that puts it back leaves the times to the writes, never 1970.
TEST_F(TrustTest, TimesThatCouldNotBeReadAreNeverPutBack) {
    original.write();
    settings::load_settings();
    settings::target_settings.cataloging_drive = 'Q';
    platform::calls = dying_at_seal();
    platform::calls.get_times = [](platform::Handle, platform::FileTimes&) {
        return platform::Error(EIO);
    };
    EXPECT_THROW(save_target_settings(false), Killed);
    platform::calls = platform::real_calls();
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "bvq.exe", times, 0), 0);

    EXPECT_EQ(target::recover_target().status, RecoveryStatus::UNDONE);
    EXPECT_EQ(file_bytes(), original.bytes);
    // The writes' own time: never the journal's zeros, 1970.
    EXPECT_GT(modified_ns(), 1000000000LL * 1000000000LL);
}

// F10 on a form nobody edited writes nothing, and makes no journal.
TEST_F(TrustTest, F10WithNoEditsMakesNoJournal) {
    original.write();
    // The file first holds what the form writes (its texts padded as the
    // screen leaves them).
    host.key(' ').key(console::KEY_F10);
    ASSERT_EQ(run_program(), 0);
    settings::reset_program_state();
    pc::machine().reset(&host);
    const std::vector<uint8_t> as_saved = file_bytes();
    static int created;
    created = 0;
    platform::calls.create_new = [](const char* p, platform::Handle& h) {
        ++created;
        return platform::real_calls().create_new(p, h);
    };
    host.key(' ').key(console::KEY_F10);
    const int64_t before = modified_ns();

    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(file_bytes(), as_saved);
    EXPECT_EQ(modified_ns(), before);
}

// Another program holds the lock when a start finds a journal: the journal is
// left for later, and the file is not touched.
TEST_F(TrustTest, AJournalFoundWhileAnotherProgramHoldsTheLockIsLeftForLater) {
    interrupted_save();
    platform::calls.pause_ms = [](unsigned) {};
    support::RecordLockHolder holder("bvq.exe");
    ASSERT_TRUE(holder.locked());

    const target::RecoveryResult r = target::recover_target();
    holder.release();
    EXPECT_EQ(r.status, RecoveryStatus::IN_USE);
    EXPECT_EQ(target::recovery_note(r),
              "bvq.exe is in use by another program: bvq.exe-journal was left for now.\n");
    EXPECT_EQ(file_bytes(), saved);
    EXPECT_EQ(file_bytes(JOURNAL), journal);
    EXPECT_EQ(target::recover_target().status, RecoveryStatus::UNDONE) << "once it is free";
}

// Every save's journal has a nonce of its own; a save removes only the file
// with its nonce, and leaves one that took the name meanwhile.
TEST_F(TrustTest, ASaveTellsItsOwnJournalByItsNonce) {
    namespace format = target::journal::format;
    interrupted_save();
    const std::vector<uint8_t> first(journal.begin() + format::NONCE_AT,
                                     journal.begin() + format::NONCE_AT + 16);
    ASSERT_EQ(target::recover_target().status, RecoveryStatus::UNDONE);
    interrupted_save();
    const std::vector<uint8_t> second(journal.begin() + format::NONCE_AT,
                                      journal.begin() + format::NONCE_AT + 16);
    EXPECT_NE(first, second);
    ASSERT_EQ(target::recover_target().status, RecoveryStatus::UNDONE);

    // Another journal of ours put in its place between the seal and the removal.
    static std::vector<uint8_t> other;
    other = journal;
    other[format::STATE_AT] = format::FINISHED;
    platform::calls.flush = [](platform::Handle h) {
        const platform::Error err = platform::real_calls().flush(h);
        const std::vector<uint8_t> now = file_bytes(JOURNAL);
        if (now.size() == other.size() && now[format::STATE_AT] == format::FINISHED &&
            now != other) {
            std::rename(JOURNAL, "mine");
            put_journal(other);
        }
        return err;
    };
    const target::FileResult s = save_drive('E');
    EXPECT_EQ(s.status, target::FileStatus::OK);
    EXPECT_TRUE(s.finish_replaced);
    EXPECT_EQ(file_bytes(JOURNAL), other) << "not this save's: left";
    EXPECT_EQ(target::save_note(s),
              "bvq.exe was saved; another file had taken the name bvq.exe-journal: it was left "
              "as it is.\n");
}

}  // namespace
