// The save's rollback journal as a start finds it: whole and of this file (the
// old bytes go back), cut short or spoilt (removed, never applied), of another
// file or of a file changed since (left, nothing written), each told to the user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"

using namespace settings_test;
using target::RecoveryStatus;

namespace {


const char* const UNDONE =
    "An interrupted save was undone: bvq.exe holds its settings from before it.";
const char* const TORN =
    "An interrupted save had not begun: its unfinished bvq.exe-journal was removed.";
const char* const OTHER_FILE[] = {
    "bvq.exe-journal is of another file: not applied, nothing was written.",
    "If bvq.exe holds the settings you want, remove bvq.exe-journal."};
const char* const CHANGED[] = {
    "bvq.exe changed after the save bvq.exe-journal records: not applied.",
    "Check the settings; remove bvq.exe-journal once they are as you want."};

bool journal_exists() {
    struct stat st;
    return lstat(target::TARGET_JOURNAL_NAME, &st) == 0;
}

int64_t modified_ns(const char* path = "bvq.exe") {
    struct stat st;
    EXPECT_EQ(stat(path, &st), 0);
    return support::modified_ns(st);
}

class JournalTest : public SettingsTest {
public:
    // A save from the demo file to new values that dies once its new bytes are
    // flushed, before its journal goes: the journal whole, the file all new.
    void interrupted_save() {
        original.write();
        const timespec old_times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "bvq.exe", old_times, 0), 0);
        settings::load_settings();
        settings::target_settings.cataloging_drive = 'Q';
        std::memset(settings::target_settings.security_level[2], 'L', 27);
        platform::calls.remove = [](const char*) { return platform::Error(0); };
        ASSERT_EQ(settings_test::save_target_settings(false).status,
                  target::FileStatus::OK);
        platform::calls = platform::real_calls();
        saved = file_bytes();
        ASSERT_NE(saved, original.bytes);
        journal = file_bytes(target::TARGET_JOURNAL_NAME);
        ASSERT_FALSE(journal.empty());
    }
    void put_journal(const std::vector<uint8_t>& bytes) {
        TargetImage j;
        j.bytes = bytes;
        j.write(target::TARGET_JOURNAL_NAME);
    }
    TargetImage original;
    std::vector<uint8_t> saved, journal;
};

TEST_F(JournalTest, AWholeJournalPutsTheOldBytesAndTimesBackAndGoes) {
    interrupted_save();
    // A mix, as a death between two writes leaves it: one setting new, one old.
    TargetImage mixed = original;
    mixed.drive('Q');
    mixed.write();

    const target::RecoveryResult r = target::recover_target();

    EXPECT_EQ(r.status, RecoveryStatus::UNDONE);
    EXPECT_EQ(file_bytes(), original.bytes);
    EXPECT_EQ(modified_ns(), 1000000000LL * 1000000000LL);
    EXPECT_FALSE(journal_exists());
    EXPECT_EQ(target::recovery_note(r), std::string(UNDONE) + "\n");
}

// Nothing is written to the target before its journal is whole on the disk, so
// a journal that is not was never acted on: it goes, and the file stays as it is.
TEST_F(JournalTest, AJournalCutShortOrSpoiltIsRemovedAndNeverApplied) {
    interrupted_save();
    std::vector<std::vector<uint8_t>> spoilt;
    for (size_t n = 0; n < journal.size(); ++n)
        spoilt.emplace_back(journal.begin(), journal.begin() + long(n));
    for (size_t at = 0; at < journal.size(); ++at) {
        std::vector<uint8_t> j = journal;
        j[at] ^= 0x20;
        spoilt.push_back(j);
    }
    std::vector<uint8_t> longer = journal;
    longer.push_back(0);
    spoilt.push_back(longer);
    for (const std::vector<uint8_t>& j : spoilt) {
        SCOPED_TRACE(j.size());
        put_journal(j);
        TargetImage now;
        now.bytes = saved;  // were it applied, this would show
        now.write();

        const target::RecoveryResult r = target::recover_target();

        EXPECT_EQ(r.status, RecoveryStatus::TORN);
        EXPECT_EQ(file_bytes(), saved);
        EXPECT_FALSE(journal_exists());
        if (HasFailure()) return;
    }
}

// A journal that does not fit the file as it is now is never applied; it stays
// for the user to look at, and the file is not touched.
TEST_F(JournalTest, AJournalOfAnotherFileOrOfAFileChangedSinceIsLeftAndNothingWritten) {
    interrupted_save();
    struct Case {
        const char* what;
        std::function<void(const JournalTest&)> make;
        RecoveryStatus status;
    } cases[] = {
        {"a byte that is neither old nor new",
         [](const JournalTest&) {
             const int fd = open("bvq.exe", O_WRONLY);
             ASSERT_EQ(pwrite(fd, "Z", 1, OFF_LEVEL[2] + 3), 1);
             close(fd);
         },
         RecoveryStatus::TARGET_CHANGED},
        {"a longer file",
         [](const JournalTest&) {
             const int fd = open("bvq.exe", O_WRONLY | O_APPEND);
             ASSERT_EQ(write(fd, "more", 4), 4);
             close(fd);
         },
         RecoveryStatus::TARGET_CHANGED},
        // Last: the journal's file is gone from then on.
        {"another file with the same bytes in its place",
         [](const JournalTest& t) {
             TargetImage copy;
             copy.bytes = t.saved;
             copy.write("other.exe");
             ASSERT_EQ(std::rename("other.exe", "bvq.exe"), 0);
         },
         RecoveryStatus::OTHER_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetImage now;
        now.bytes = saved;
        now.write();
        c.make(*this);
        put_journal(journal);
        const std::vector<uint8_t> before = file_bytes();
        const int64_t time_before = modified_ns();

        const target::RecoveryResult r = target::recover_target();

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(file_bytes(), before);
        EXPECT_EQ(modified_ns(), time_before);
        EXPECT_EQ(file_bytes(target::TARGET_JOURNAL_NAME), journal) << "left as it was";
    }
}

// The form tells what the start found below the copy notice, before its key,
// and goes on; the file is as the start left it.
TEST_F(JournalTest, TheFormTellsWhatItFoundWithTheCopyNotice) {
    interrupted_save();
    struct Case {
        const char* what;
        std::function<void(JournalTest&)> make;
        std::vector<std::string> rows;
        bool restored;
        bool journal_left;
    } cases[] = {
        {"whole", [](JournalTest&) {}, {UNDONE}, true, false},
        {"cut short",
         [](JournalTest& t) {
             t.put_journal({t.journal.begin(), t.journal.end() - 1});
             TargetImage o = t.original;
             o.write();
         },
         {TORN},
         true,
         false},
        {"of a file changed since",
         [](JournalTest&) {
             const int fd = open("bvq.exe", O_WRONLY);
             ASSERT_EQ(pwrite(fd, "Z", 1, OFF_DRIVE), 1);
             close(fd);
         },
         {CHANGED[0], CHANGED[1]},
         false,
         true},
        {"of another file",
         [](JournalTest& t) {
             TargetImage copy;
             copy.bytes = t.saved;
             copy.write("other.exe");
             ASSERT_EQ(std::rename("other.exe", "bvq.exe"), 0);
         },
         {OTHER_FILE[0], OTHER_FILE[1]},
         false,
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::machine().reset(&host);
        settings::reset_program_state();
        TargetImage now;
        now.bytes = saved;
        now.write();
        put_journal(journal);
        c.make(*this);
        const std::vector<uint8_t> before = file_bytes();
        bool shown = false;
        host.then([&](pc::Machine&) {
            shown = true;
            EXPECT_EQ(row(4), "Press any key to continue");
            EXPECT_EQ(support::cursor(), (support::Cursor{4, 26}));
            for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(row(6 + int(i)), c.rows[i]);
            EXPECT_EQ(row(6 + int(c.rows.size())), "");
        });
        host.key(' ');
        host.then([&](pc::Machine&) {
            EXPECT_EQ(row(1), "                              B V Q C O N F G");
        });
        host.key(console::KEY_ESC);

        EXPECT_EQ(run_program(), 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(file_bytes(), c.restored ? original.bytes : before);
        EXPECT_EQ(journal_exists(), c.journal_left);
    }
}

// Where the journal cannot be written, the save goes on as without one and the
// program ends saying so.
TEST_F(JournalTest, ASaveThatCannotWriteItsJournalSavesAndSaysItRanWithoutTheGuard) {
    original.write();
    platform::calls.create_new = [](const char*, platform::Handle&) {
        return platform::Error(EROFS);
    };
    host.key(' ');                                 // the notice
    host.key(' ').key('d').key(console::KEY_F10);  // the drive, typed, and the save

    EXPECT_EQ(run_program(), 0);

    EXPECT_EQ(file_bytes()[OFF_DRIVE], 'D');
    EXPECT_FALSE(journal_exists());
    EXPECT_EQ(pc::machine().transcript(),
              "bvq.exe was saved without its crash guard: bvq.exe-journal could not be written "
              "(Read-only file system).\r\n");
}

}  // namespace
