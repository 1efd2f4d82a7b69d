// The save's rollback journal as a start finds it: whole and of this file (the
// old bytes go back), cut short (removed, never applied), spoilt or of
// another file or of a file changed since (left, nothing written), each told
// to the user; and its bytes, as this program writes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "journal_fixture.h"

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

class JournalTest : public SettingsTest {
public:
    // A save from the demo file to new values that dies once its new bytes are
    // flushed, before its seal: the journal whole and live, the file all new.
    void interrupted_save() {
        original.write();
        const timespec old_times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "bvq.exe", old_times, 0), 0);
        settings::load_settings();
        settings::target_settings.cataloging_drive = 'Q';
        std::memset(settings::target_settings.security_level[2], 'L', 27);
        platform::calls = dying_at_seal();
        EXPECT_THROW(settings_test::save_target_settings(false), Killed);
        platform::calls = platform::real_calls();
        saved = file_bytes();
        ASSERT_NE(saved, original.bytes);
        journal = file_bytes(target::TARGET_JOURNAL_NAME);
        ASSERT_FALSE(journal.empty());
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
// one cut short was never acted on: it goes, and the file stays as it is. So
// does a whole one whose checksum fails where only its save could know the
// bytes; a byte that says it is no journal of ours for this file, or a longer
// file, leaves it in place, untouched.
TEST_F(JournalTest, AJournalCutShortGoesAndOneSpoiltWhereItSaysWhoseItIsStays) {
    interrupted_save();
    namespace format = target::journal::format;
    struct Case {
        std::vector<uint8_t> bytes;
        RecoveryStatus status;
        target::NotOurs why;
        std::string what;
    };
    std::vector<Case> cases;
    for (size_t n = 0; n < journal.size(); ++n)
        cases.push_back({{journal.begin(), journal.begin() + long(n)}, RecoveryStatus::TORN,
                         target::NotOurs::NONE, "the first " + std::to_string(n) + " bytes"});
    const size_t ranges_end = format::HEADER_SIZE + settings::TARGET_FIELDS * format::RANGE_SIZE;
    for (size_t at = 0; at < journal.size(); ++at) {
        std::vector<uint8_t> j = journal;
        j[at] ^= 0x20;
        // What only its save could know (the nonce, the times, the length, the
        // bytes, the checksum) makes it torn; what this program would write for
        // this file whatever the save says whose it is.
        RecoveryStatus status = RecoveryStatus::TORN;
        target::NotOurs why = target::NotOurs::NONE;
        if (at < 10 && at != format::STATE_AT) status = RecoveryStatus::NOT_OURS, why = target::NotOurs::FORMAT;
        if (at == format::STATE_AT) status = RecoveryStatus::NOT_OURS, why = target::NotOurs::FORMAT;
        if (at >= 26 && at < 58) status = RecoveryStatus::OTHER_FILE;
        if (at >= 82 && at < ranges_end) status = RecoveryStatus::NOT_OURS, why = target::NotOurs::RANGES;
        cases.push_back({j, status, why, "byte " + std::to_string(at) + " spoilt"});
    }
    std::vector<uint8_t> longer = journal;
    longer.push_back(0);
    cases.push_back({longer, RecoveryStatus::NOT_OURS, target::NotOurs::FORMAT, "a byte longer"});
    std::vector<uint8_t> future = journal;
    future[7] = format::VERSION + 1;
    cases.push_back({future, RecoveryStatus::NOT_OURS, target::NotOurs::FORMAT, "a later version"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_journal(c.bytes);
        TargetImage now;
        now.bytes = saved;  // were it applied, this would show
        now.write();
        const int64_t time_before = modified_ns();

        const target::RecoveryResult r = target::recover_target();

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.why, c.why);
        EXPECT_EQ(file_bytes(), saved);
        EXPECT_EQ(modified_ns(), time_before);
        if (c.status == RecoveryStatus::TORN)
            EXPECT_FALSE(journal_exists());
        else
            EXPECT_EQ(file_bytes(JOURNAL), c.bytes) << "left as it was";
        if (HasFailure()) return;
    }
}

// The bytes of a journal, field by field as the format puts them: a change of
// the format is a change of this table.
TEST(JournalFormat, TheBytesOfAJournalAreTheFormatsFieldByField) {
    namespace journal = target::journal;
    target::Ranges ranges;
    for (size_t i = 0; i < settings::TARGET_FIELDS; ++i)
        ranges.list[ranges.count++] = {int64_t(layout::places[i].offset), layout::places[i].width,
                                       uint16_t(layout::target_bytes_offset(i)), uint8_t(i)};
    journal::Record rec;
    rec.info = {0x0102030405060708ULL, 0x1112131415161718ULL, 0x10000};
    rec.inside = {0x4142434445464748ULL, 0x51525354, 0x61626364};
    rec.times = {0x2122232425262728LL, 0x3132333435363738LL};
    rec.times_known = true;
    for (size_t i = 0; i < journal::NONCE_SIZE; ++i) rec.nonce[i] = uint8_t(0xA0 + i);
    for (size_t i = 0; i < settings::TARGET_BYTES; ++i) {
        rec.old_bytes[i] = uint8_t(i);
        rec.new_bytes[i] = uint8_t(0x80 + i);
    }
    journal::format::Encoded e;
    journal::format::encode(rec, ranges, e);

    // clang-format off
    const std::vector<uint8_t> header = {
        'B', 'V', 'Q', 'J', 'R', 'N', 'L', 3, 'L', 1,
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,   // volume
        0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,   // index
        0x48, 0x47, 0x46, 0x45, 0x44, 0x43, 0x42, 0x41,   // inside an image: the entry's offset,
        0x54, 0x53, 0x52, 0x51, 0x64, 0x63, 0x62, 0x61,   // the first cluster, the size
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,   // length
        0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21,   // access time
        0x38, 0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31,   // modification time
        9, 0,
        0xB0, 0xBE, 0, 0, 0, 0, 0, 0,  1, 0,   // the drive
        0x47, 0x02, 0, 0, 0, 0, 0, 0,  2, 0,   // lines per page
        0x4E, 0x02, 0, 0, 0, 0, 0, 0,  1, 0,   // auto label
        0x54, 0x02, 0, 0, 0, 0, 0, 0,  1, 0,   // label spacing
        0x99, 0xDC, 0, 0, 0, 0, 0, 0,  9, 0,   // catalog file name
        0x29, 0xDC, 0, 0, 0, 0, 0, 0, 28, 0,   // security levels 0 to 3
        0x45, 0xDC, 0, 0, 0, 0, 0, 0, 28, 0,
        0x61, 0xDC, 0, 0, 0, 0, 0, 0, 28, 0,
        0x7D, 0xDC, 0, 0, 0, 0, 0, 0, 28, 0,
    };
    // clang-format on
    std::vector<uint8_t> expected = header;
    for (size_t i = 0; i < settings::TARGET_BYTES; ++i) expected.push_back(uint8_t(i));
    for (size_t i = 0; i < settings::TARGET_BYTES; ++i) expected.push_back(uint8_t(0x80 + i));
    // The CRC-32 (zlib's) of all of the above, low byte first.
    for (uint8_t b : {0xD4, 0x83, 0x41, 0x1A}) expected.push_back(b);

    EXPECT_EQ(std::vector<uint8_t>(e.bytes, e.bytes + e.size), expected);
    EXPECT_EQ(e.size, journal::format::size_for(ranges));
    EXPECT_EQ(e.size, 430u);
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
        EXPECT_EQ(file_bytes(JOURNAL), journal) << "left as it was";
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
             put_journal({t.journal.begin(), t.journal.end() - 1});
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

// Where the folder takes no journal, the save goes on as without one and the
// program ends saying so.
TEST_F(JournalTest, ASaveWhoseFolderTakesNoJournalSavesAndSaysItRanWithoutTheGuard) {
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
              "bvq.exe was saved without its crash guard: its folder takes no bvq.exe-journal "
              "(Read-only file system).\r\n");
}

}  // namespace
