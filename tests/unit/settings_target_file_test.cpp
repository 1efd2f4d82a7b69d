// The target file: value places, load, save, field texts, unusable files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"

using namespace settings_test;
using settings::target_settings;

namespace {

// Drives the load, the save and the field texts against a real bvq.exe in the current directory
// and judges the members of target_settings, the bytes on disk, the screen, the tones and the exit
// status. The usual path is to write a TargetImage, load it, change the members, save, and read
// the file back. The members, the screen and the recorded tones outlive a single call, so tests
// that loop over cases reset what they judge. Calls that may end the program run inside
// exit_status_of, which gives -1 when the call simply returned.
const char* const NOT_FOUND[] = {"The Brantovelquisset program was not found on your",
                                 "default drive, please fix this problem and",
                                 "rerun this program"};

class TargetFileTest : public SettingsTest {
protected:
    // The screen and the sound of a target file that cannot be used, with the
    // system's reason on the fourth line.
    void expect_not_found_end(int status, const char* reason) {
        EXPECT_EQ(status, 1);
        // Screen rows count from 1 and the array from 0, hence r - 1.
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(row(r), NOT_FOUND[r - 1]) << "row " << r;
        const std::string because = std::string("bvq.exe: ") + reason;
        EXPECT_EQ(row(4), because);
        for (int r = 5; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
        // Four lines, each ended by a line break, leave the cursor at the start of row 5.
        EXPECT_EQ(support::cursor(), (support::Cursor{5, 1}));
        EXPECT_EQ(host.tones(), 1);
        // Standard output is text mode: each line ends in CR LF.
        EXPECT_EQ(pc::machine().transcript(), std::string(NOT_FOUND[0]) + "\r\n" + NOT_FOUND[1] +
                                                  "\r\n" + NOT_FOUND[2] + "\r\n" + because +
                                                  "\r\n");
    }

    // Every member as the file holds it.
    void expect_members_from(const TargetImage& img) {
        EXPECT_EQ(target_settings.cataloging_drive, img.bytes[OFF_DRIVE]);
        // The low byte comes first. Going through uint16_t before int16_t keeps the sign: the
        // bytes FB FF make 0xFFFB, which is -5.
        EXPECT_EQ(target_settings.lines_per_page,
                  int16_t(uint16_t(img.bytes[OFF_LINES] | img.bytes[OFF_LINES + 1] << 8)));
        EXPECT_EQ(target_settings.auto_label, img.bytes[OFF_AUTO]);
        EXPECT_EQ(target_settings.label_spacing, img.bytes[OFF_SPACING]);
        // Compared over the full width and not as strings, so that bytes behind the NUL count too.
        EXPECT_EQ(bytes_of(target_settings.catalog_filename, CATALOG_WIDTH),
                  img.at(OFF_CATALOG, CATALOG_WIDTH));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bytes_of(target_settings.security_level[i], LEVEL_WIDTH),
                      img.at(OFF_LEVEL[i], LEVEL_WIDTH))
                << "level " << i;
    }
};

// --- where the values lie ---------------------------------------------------

TEST_F(TargetFileTest, LayoutListsTheNineValuesInTheirOrderOfAccess) {
    // Row i here, in target_layout and in setting_places() must mean the same value, because the
    // loop below compares the three by index alone.
    const void* members[] = {&target_settings.cataloging_drive, &target_settings.lines_per_page,
                             &target_settings.auto_label,       &target_settings.label_spacing,
                             target_settings.catalog_filename,  target_settings.security_level[0],
                             target_settings.security_level[1], target_settings.security_level[2],
                             target_settings.security_level[3]};
    const std::vector<Place> places = setting_places();
    // This has to stop the test on a mismatch: the loop runs to places.size() and uses that index
    // in the other two tables.
    ASSERT_EQ(settings::TARGET_FIELDS, places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(settings::target_layout[i].address(), members[i]) << "row " << i;
        EXPECT_EQ(settings::target_layout[i].offset, places[i].offset) << "row " << i;
        EXPECT_EQ(settings::target_layout[i].width, places[i].width) << "row " << i;
    }
    // A file is long enough exactly when it reaches the end of the value that lies last in it.
    EXPECT_EQ(settings::TARGET_MIN_LENGTH, SETTINGS_END);
}

TEST_F(TargetFileTest, LoadTakesEveryValueAtItsOffsetAndWidth) {
    TargetImage img;
    // Each number would expose a wrong conversion: 0x5A is neither 0 nor 1, so a flag reduced to
    // yes or no would differ, and 0xC8 is 200, which a signed byte could not hold.
    img.drive('D').lines(int16_t(0x80FF)).auto_label(0x5A).spacing(0xC8);
    // Texts are taken whole, including what lies behind their NUL.
    img.put(OFF_CATALOG, {'A', 'B', 0, 'X', 'Y', 'Z', 1, 2, 0});
    // The first character differs per level, '0' to '3', so two levels read from each other's
    // place would be noticed.
    for (int i = 0; i < 4; ++i) img.put(OFF_LEVEL[i], {uint8_t('0' + i), 'L', 0, 0xEE});
    img.write();

    settings::load_settings();

    expect_members_from(img);
    // 0x80FF is stored as FF 80. Read as unsigned it would be 33023, and 33023 - 65536 gives
    // -32513; with the bytes swapped it would be -128.
    EXPECT_EQ(target_settings.lines_per_page, -32513) << "low byte first, signed";
}

TEST_F(TargetFileTest, ShortFileGivesTheBytesThatAreThereAndZerosForTheRest) {
    // Each length ends the file inside or before one of the values.
    const size_t lengths[] = {0,
                              OFF_LINES + 1,  // only the low byte of lines_per_page
                              OFF_AUTO,
                              OFF_SPACING + 1,
                              OFF_DRIVE,
                              OFF_LEVEL[0] + 5,
                              OFF_LEVEL[2],
                              OFF_CATALOG + 4,
                              SETTINGS_END - 1};
    for (size_t length : lengths) {
        // Without the reset, values loaded for the previous length could stand in for bytes that
        // this file lacks.
        settings::reset_program_state();
        TargetImage full;
        full.drive('E').lines(0x1234).auto_label(1).spacing(9);
        full.catalog("CATALOGS").level(0, "abcdefghijklmnopqrstuvwxyz!");
        full.level(2, "level two of the four texts");
        // The uncut image is kept, because the expected values are derived from it below.
        TargetImage cut = full;
        cut.bytes.resize(length);
        cut.write();

        settings::load_settings();

        TargetImage expected = full;
        // What the load should see is the full image with zeros from the cut onward. With a length
        // of OFF_LINES + 1, only the 0x34 of 0x1234 is left, so lines_per_page becomes 52.
        for (size_t i = length; i < expected.bytes.size(); ++i) expected.bytes[i] = 0;
        expect_members_from(expected);
        // The checks in the helper do not know the length, so the first one that fails is named
        // here and ends the loop.
        if (HasFailure()) FAIL() << "length " << length;
    }
}

TEST_F(TargetFileTest, TextWithoutNulEndsAtItsLastByteAfterLoad) {
    TargetImage img;
    // Nine bytes fill the whole field and leave no NUL. The load gives up the ninth, '!', for the
    // terminator, so eight letters remain.
    img.put(OFF_CATALOG, {'N', 'O', 'T', 'E', 'N', 'D', 'E', 'D', '!'});
    // The field has 28 bytes: 'a' to 'z', then 'a' and 'b' again. The last 'b' makes way for the
    // NUL, which leaves 27 characters.
    for (uint32_t k = 0; k < LEVEL_WIDTH; ++k) img.put(OFF_LEVEL[1] + k, {uint8_t('a' + k % 26)});
    img.write();

    settings::load_settings();

    EXPECT_EQ(std::string(target_settings.catalog_filename), "NOTENDED");
    EXPECT_EQ(std::string(target_settings.security_level[1]), "abcdefghijklmnopqrstuvwxyza");
    // Terminated texts keep every byte, behind the NUL too.
    EXPECT_EQ(bytes_of(target_settings.security_level[0], LEVEL_WIDTH),
              img.at(OFF_LEVEL[0], LEVEL_WIDTH));
}

// --- the field texts ------------------------------------------------------

TEST_F(TargetFileTest, FieldTextsOfTheStoredValues) {
    // The setter is a plain function pointer, so the lambdas in the table cannot capture anything.
    // The buffer is a fixed place that build_field_texts fills anew for each case, and size counts
    // its NUL: 2 for one character, 4 for three. A number that needs more than three characters
    // shows as stars, so -99 and 999 still fit while -100 and 1000 do not.
    struct Case {
        const char* what;
        void (*set)(TargetImage&);
        const char* buffer;
        size_t size;
        const char* text;
    } cases[] = {
        {"auto 0", [](TargetImage& i) { i.auto_label(0); }, settings::auto_label_text, 2, "N"},
        {"auto 1", [](TargetImage& i) { i.auto_label(1); }, settings::auto_label_text, 2, "Y"},
        {"auto 2", [](TargetImage& i) { i.auto_label(2); }, settings::auto_label_text, 2, "Y"},
        {"auto FF", [](TargetImage& i) { i.auto_label(0xFF); }, settings::auto_label_text, 2, "Y"},
        {"lines 0", [](TargetImage& i) { i.lines(0); }, settings::lines_per_page_text, 4, "  0"},
        {"lines 66", [](TargetImage& i) { i.lines(66); }, settings::lines_per_page_text, 4, " 66"},
        {"lines 999", [](TargetImage& i) { i.lines(999); }, settings::lines_per_page_text, 4,
         "999"},
        {"lines -5",
         [](TargetImage& i) {
             // Written as raw bytes, so this case checks the byte order without relying on the
             // image's own lines().
             i.put(OFF_LINES, {0xFB, 0xFF});
         },
         settings::lines_per_page_text, 4, " -5"},
        {"lines -99", [](TargetImage& i) { i.lines(-99); }, settings::lines_per_page_text, 4,
         "-99"},
        {"lines 1000", [](TargetImage& i) { i.lines(1000); }, settings::lines_per_page_text, 4,
         "***"},
        {"lines -100", [](TargetImage& i) { i.lines(-100); }, settings::lines_per_page_text, 4,
         "***"},
        {"lines max", [](TargetImage& i) { i.lines(INT16_MAX); }, settings::lines_per_page_text, 4,
         "***"},
        {"lines min", [](TargetImage& i) { i.lines(INT16_MIN); }, settings::lines_per_page_text, 4,
         "***"},
        {"spacing 1", [](TargetImage& i) { i.spacing(1); }, settings::label_spacing_text, 4, "  1"},
        {"spacing 0", [](TargetImage& i) { i.spacing(0); }, settings::label_spacing_text, 4, "  0"},
        {"spacing 255", [](TargetImage& i) { i.spacing(255); }, settings::label_spacing_text, 4,
         "255"},
        {"drive C", [](TargetImage& i) { i.drive('C'); }, settings::drive_text, 2, "C"},
        {"drive 0", [](TargetImage& i) { i.drive(0); }, settings::drive_text, 2, ""},
        {"drive E9", [](TargetImage& i) { i.drive(0xE9); }, settings::drive_text, 2, "\xE9"},
    };
    for (const Case& c : cases) {
        settings::reset_program_state();
        TargetImage img;
        c.set(img);
        img.write();
        settings::load_settings();
        // The texts are made from the loaded members, so the load has to come first.
        settings::build_field_texts();
        // The NUL must lie inside the buffer's own size; the string built on the next line reads
        // on until it meets one.
        EXPECT_NE(std::memchr(c.buffer, '\0', c.size), nullptr) << c.what;
        EXPECT_EQ(std::string(c.buffer), c.text) << c.what;
    }
}

// --- the save -------------------------------------------------------------

// Members that differ from the file's bytes at every one of the 126 places.
void set_members_unlike(const TargetImage& img) {
    // Flipping all eight bits gives a different byte whatever the file holds, so no value can
    // match by chance.
    target_settings.cataloging_drive = uint8_t(img.bytes[OFF_DRIVE] ^ 0xFF);
    // Stored as FB FF, this differs in both bytes only if the image holds neither of them at its
    // place; a test that counts changed bytes must choose its line count accordingly.
    target_settings.lines_per_page = -5;
    target_settings.auto_label = uint8_t(img.bytes[OFF_AUTO] ^ 0xFF);
    target_settings.label_spacing = uint8_t(img.bytes[OFF_SPACING] ^ 0xFF);
    // The last byte is flipped as well, so the text in memory may have no NUL. The save is
    // expected to write the full width, not to stop at a terminator.
    for (uint32_t k = 0; k < CATALOG_WIDTH; ++k)
        target_settings.catalog_filename[k] = char(img.bytes[OFF_CATALOG + k] ^ 0xFF);
    for (int i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < LEVEL_WIDTH; ++k)
            target_settings.security_level[i][k] = char(img.bytes[OFF_LEVEL[i] + k] ^ 0xFF);
}

TEST_F(TargetFileTest, SaveWritesEveryValueAtItsPlaceAndNothingElse) {
    TargetImage img(0xE123);
    // Stored as 02 01, so both bytes change when -5 is saved as FB FF. The count of 126 depends on
    // it.
    img.lines(0x0102);
    img.write();
    settings::load_settings();
    set_members_unlike(img);

    EXPECT_EQ(exit_status_of([] { settings::save_settings(); }), -1);

    const std::vector<uint8_t> after = file_bytes();
    // The loop indexes both vectors by the size of one, so unequal lengths have to stop the test
    // here.
    ASSERT_EQ(after.size(), img.bytes.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != img.bytes[i]) ++changed;
        // A stray byte ends the test at its offset instead of reporting thousands of them.
        if (!is_setting_byte(i)) {
            ASSERT_EQ(after[i], img.bytes[i]) << "offset " << i;
        }
    }
    // The widths add up to 1 + 2 + 1 + 1 + 9 + 4 * 28 = 126. As no byte outside the values
    // changed, this count means that each byte of every value was written.
    EXPECT_EQ(changed, 126u);
    EXPECT_EQ(after[OFF_DRIVE], target_settings.cataloging_drive);
    EXPECT_EQ(after[OFF_LINES], 0xFB);
    EXPECT_EQ(after[OFF_LINES + 1], 0xFF);
    EXPECT_EQ(after[OFF_AUTO], target_settings.auto_label);
    EXPECT_EQ(after[OFF_SPACING], target_settings.label_spacing);
    // Only a wrapper around the bytes read back, to use at() on them.
    TargetImage saved;
    saved.bytes = after;
    EXPECT_EQ(saved.at(OFF_CATALOG, CATALOG_WIDTH),
              bytes_of(target_settings.catalog_filename, CATALOG_WIDTH));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(saved.at(OFF_LEVEL[i], LEVEL_WIDTH),
                  bytes_of(target_settings.security_level[i], LEVEL_WIDTH))
            << "level " << i;
    // Nothing is shown: the form loop ends the program.
    EXPECT_EQ(host.tones(), 0);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
}

TEST_F(TargetFileTest, SaveOfAFileJustLongEnoughKeepsItsLength) {
    TargetImage img(SETTINGS_END);
    img.write();
    settings::load_settings();
    set_members_unlike(img);

    EXPECT_EQ(exit_status_of([] { settings::save_settings(); }), -1);

    const std::vector<uint8_t> after = file_bytes();
    EXPECT_EQ(after.size(), size_t(SETTINGS_END));
    // The catalog name lies last in the file, so its ninth byte is the file's final one. Writing
    // it must neither fall short of the end nor move it.
    EXPECT_EQ(after.back(), uint8_t(target_settings.catalog_filename[8]));
}

TEST_F(TargetFileTest, SaveHoldsSignalsToTheEndAndTheTransactionOnlyWhileItRuns) {
    TargetImage img;
    img.write();
    settings::load_settings();
    sigset_t before, after;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    ASSERT_EQ(sigismember(&before, SIGINT), 0) << "the test must start with SIGINT open";

    EXPECT_EQ(settings_test::save_target_settings(false).status,
              target::FileStatus::OK);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGALRM, SIGPIPE})
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << "signal " << sig;

    settings::load_settings();
    EXPECT_TRUE(settings::save_settings());
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGALRM, SIGPIPE})
        EXPECT_EQ(sigismember(&after, sig), 1) << "signal " << sig << " held to the end";
    // A fault must still end the program where it happens.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        EXPECT_EQ(sigismember(&after, sig), 0) << "signal " << sig;
    EXPECT_EQ(signal(SIGXFSZ, SIG_IGN), SIG_IGN) << "a file size limit fails the write";

    settings::reset_program_state();
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGINT), 0);
    signal(SIGXFSZ, SIG_DFL);
}

TEST_F(TargetFileTest, SaveRefusesAFileTooShortToHoldTheValues) {
    // One byte short, ending where the first level text starts, and shorter by a fixed length.
    for (size_t length : {size_t(SETTINGS_END - 1), size_t(OFF_LEVEL[0]), size_t(0x300)}) {
        pc::machine().reset(&host);
        // The tones add up over the loop otherwise, and the second length would count two.
        host.sounds.clear();
        TargetImage img(length);
        img.write();
        // Loading a short file succeeds, with zeros for what is missing; only the save insists on
        // the full length.
        settings::load_settings();
        // A full-size image is passed on purpose: img is too short here, and reading it at the
        // values' offsets would run past its end.
        set_members_unlike(TargetImage());

        EXPECT_EQ(exit_status_of([] { settings::save_settings(); }), 1) << length;

        EXPECT_EQ(file_bytes(), img.bytes) << "nothing written, length " << length;
        EXPECT_EQ(row(1), "The Brantovelquisset program file is too short to hold") << length;
        EXPECT_EQ(row(2), "these settings; nothing was written.") << length;
        EXPECT_EQ(row(3), "") << length;
        EXPECT_EQ(host.tones(), 1) << length;
    }
}

// A file write beyond the file size limit fails with EFBIG, even in place.
class FileSizeLimit {
public:
    // Lowers the limit for one scope. It holds for the whole process, so the scope should contain
    // little more than the call under test.
    explicit FileSizeLimit(rlim_t limit) {
        // By default SIGXFSZ kills the process. It has to be ignored before the limit drops, so
        // that the write returns an error instead.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
        // one, but could not undo a lowered hard limit.
        lower.rlim_cur = limit;
        ok_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    // Undone in reverse: the limit is lifted while the signal is still ignored, so no write can
    // meet the default action.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_;
    void (*old_handler_)(int);
    bool ok_;
};

TEST_F(TargetFileTest, WriteBeyondTheFileSizeLimitChangesNothingAndSaysWhy) {
    TargetImage img;
    img.write();
    settings::load_settings();
    set_members_unlike(img);
    // Declared outside the block, so that the results are judged after the limit is gone.
    int status;
    {
        // The drive, written first, ends at the limit; the texts lie beyond it.
        FileSizeLimit limit(OFF_DRIVE + 1);
        // If this leaves the test early, the destructor still restores the limit.
        ASSERT_TRUE(limit.ok());
        status = exit_status_of([] { settings::save_settings(); });
    }

    EXPECT_EQ(status, 1);
    EXPECT_EQ(row(1), "The Brantovelquisset program could not be written:");
    EXPECT_EQ(row(2), std::string(std::strerror(EFBIG)) + ".");
    EXPECT_EQ(row(3), "nothing was changed.");
    EXPECT_EQ(host.tones(), 1);
    EXPECT_EQ(support::cursor(), (support::Cursor{4, 1}));
    EXPECT_EQ(file_bytes(), img.bytes);
}

// A save that ends with the file's own bytes leaves its times as they were,
// so that make and backup tools see no change; one that wrote moves them.
TEST_F(TargetFileTest, AFailedSaveGivesTheFileBackItsTimes) {
    TargetImage img;
    img.write();
    const timespec old_times[2] = {{1000000000, 111}, {1000000000, 222}};
    ASSERT_EQ(utimensat(AT_FDCWD, "bvq.exe", old_times, 0), 0);
    const auto times_now = [] {
        struct stat st;
        EXPECT_EQ(stat("bvq.exe", &st), 0);
        return std::pair(support::accessed_ns(st), support::modified_ns(st));
    };
    settings::load_settings();  // which may set the access time
    const auto before = times_now();
    set_members_unlike(img);
    // The flush after the new bytes fails (the journal's comes first); they are put back.
    static int flushes;
    flushes = 0;
    platform::calls.flush = [](platform::Handle h) {
        return ++flushes == 2 ? EIO : platform::real_calls().flush(h);
    };

    EXPECT_EQ(exit_status_of([] { settings::save_settings(); }), 1);
    EXPECT_EQ(row(3), "nothing was changed.");
    EXPECT_EQ(times_now(), before);  // before the test's own read moves the access time
    EXPECT_EQ(file_bytes(), img.bytes);

    platform::calls = platform::real_calls();
    pc::machine().reset(&host);
    settings::load_settings();
    set_members_unlike(img);
    EXPECT_EQ(exit_status_of([] { settings::save_settings(); }), -1);
    EXPECT_NE(times_now().second, before.second);
}

// --- files that cannot be used --------------------------------------------

// What can stand in the place of the target file, none of it a usable file.
struct Unusable {
    // The function builds the obstacle under the name bvq.exe in the current directory, which must
    // not hold that name yet. The reason is the system's text without the file name in front.
    const char* what;
    void (*make)();
    const char* reason;
};
// The callers have already removed bvq.exe, so "missing" has nothing to do. A short file loads as
// zeros, so the null device has to be turned away for its kind and not for its lack of data.
const Unusable UNUSABLE[] = {
    {"missing", [] {}, "No such file or directory"},
    {"directory", [] { ASSERT_EQ(mkdir("bvq.exe", 0755), 0); }, "Is a directory"},
    {"FIFO without a writer", [] { ASSERT_EQ(mkfifo("bvq.exe", 0644), 0); },
     "No such device or address"},
    {"device through a symlink", [] { ASSERT_EQ(symlink("/dev/null", "bvq.exe"), 0); },
     "No such device or address"},
    {"dangling symlink", [] { ASSERT_EQ(symlink("no-such-file", "bvq.exe"), 0); },
     "No such file or directory"},
};

TEST_F(TargetFileTest, LoadTreatsEveryUnusableFileAsMissing) {
    for (const Unusable& u : UNUSABLE) {
        pc::machine().reset(&host);
        host.sounds.clear();
        // This removes a directory as well, and of a symlink only the link, never what it points
        // to.
        std::filesystem::remove_all("bvq.exe");
        u.make();
        // A mark that must survive: a load that cleared the members before opening the file would
        // leave 0.
        target_settings.label_spacing = 42;

        const int status = exit_status_of([] { settings::load_settings(); });

        SCOPED_TRACE(u.what);
        expect_not_found_end(status, u.reason);
        EXPECT_EQ(target_settings.label_spacing, 42) << "nothing read";
    }
}

TEST_F(TargetFileTest, SaveTreatsEveryUnusableFileAsMissing) {
    for (const Unusable& u : UNUSABLE) {
        pc::machine().reset(&host);
        host.sounds.clear();
        std::filesystem::remove_all("bvq.exe");
        // A good file is needed first so that the load passes; it is exchanged only between the
        // load and the save.
        TargetImage().write();
        settings::load_settings();
        std::filesystem::remove_all("bvq.exe");
        u.make();

        const int status = exit_status_of([] { settings::save_settings(); });

        SCOPED_TRACE(u.what);
        expect_not_found_end(status, u.reason);
    }
}

TEST_F(TargetFileTest, SaveOfAReadOnlyFileEndsAsMissingWithItsReasonAndWritesNothing) {
    TargetImage img;
    img.write();
    settings::load_settings();
    set_members_unlike(img);
    ASSERT_EQ(chmod("bvq.exe", 0444), 0);
    // The user in the child must be able to reach the file, or the refusal could come from the
    // directory instead of the file's own mode.
    ASSERT_EQ(chmod(".", 0755), 0);

    // The superuser may write any file, so the save runs as an ordinary user,
    // in a child process of its own.
    auto save_as_user = [this] {
        // The group goes first, since the right to change it is lost with the user. Exit code 3
        // means the switch failed, 4 below that the save ended differently.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
        const int status = exit_status_of([] { settings::save_settings(); });
        // Judged inside the child, whose screen and tones the parent never sees; only the exit
        // code carries the result across.
        const bool shown = row(1) == NOT_FOUND[0] && row(2) == NOT_FOUND[1] &&
                           row(3) == NOT_FOUND[2] && row(4) == "bvq.exe: Permission denied";
        std::_Exit(status == 1 && shown && host.tones() == 1 ? 0 : 4);
    };
    EXPECT_EXIT(save_as_user(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_bytes(), img.bytes);
}

TEST_F(TargetFileTest, MissingFileAtStartEndsAfterTheNoticeAndItsKey) {
    // Shows that the callback ran at all. If it did not, its checks would be skipped without a
    // failure.
    bool notice_shown = false;
    host.then([&](pc::Machine&) {
        notice_shown = true;
        EXPECT_EQ(row(1), "Be sure you have a COPY of your Brantovelquisset program");
        EXPECT_EQ(row(2), "on the default drive");
        EXPECT_EQ(row(3), "");
        EXPECT_EQ(row(4), "Press any key to continue");
        // The prompt has 25 characters, so the cursor waits in column 26 of the same row.
        EXPECT_EQ(support::cursor(), (support::Cursor{4, 26}));
        EXPECT_EQ(host.tones(), 0);
    });
    host.key(console::KEY_ESC);  // any key, Esc too, only dismisses the notice

    const int status = run_program();

    EXPECT_TRUE(notice_shown);
    // The helper also compares the whole transcript, so the notice must have left nothing there,
    // and nothing on the screen either.
    expect_not_found_end(status, "No such file or directory");
    // The single key was used up by the notice.
    EXPECT_EQ(host.pending(), 0u);
}

}  // namespace
