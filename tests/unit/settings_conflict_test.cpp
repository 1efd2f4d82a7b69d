// The save meets another program: a file changed since it was read, a file
// another program holds locked. The user decides; no edit is lost meanwhile.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "settings/target_platform.h"
#include "settings_fixture.h"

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

TEST_F(ConflictTest, ALockedFileIsReportedAndTheFormComesBack) {
    const int holder = open("bvq.exe", O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    static unsigned paused_ms;
    paused_ms = 0;
    settings::platform::calls.pause_ms = [](unsigned ms) { paused_ms += ms; };

    host.key(' ').key('d').key(KEY_F10);
    host.then([&](pc::Machine&) {
        expect_question(BUSY_1, BUSY_2, 1);
        EXPECT_EQ(file_bytes(), original.bytes);
        // It tried for a while, and not for ever.
        EXPECT_GE(paused_ms, settings::LOCK_WAIT_MS);
        EXPECT_LE(paused_ms, settings::LOCK_WAIT_MS + settings::LOCK_POLL_MS);
    });
    host.key(' ');
    host.then([&](pc::Machine&) {
        expect_form_as_left();
        ASSERT_EQ(flock(holder, LOCK_UN), 0);
    });
    host.key(KEY_F10);

    const int status = run_program();
    close(holder);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(file_bytes()[OFF_DRIVE], 'D');
}

}  // namespace
