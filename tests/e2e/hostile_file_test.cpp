// Odd things in place of bvq.exe and odd bytes inside it: the screen, the end, the file after.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using keys::CTRL_END;
using keys::F10;
using keys::TAB;

// The shortest file a save accepts, 56482 bytes. The tests below use both sides of the limit: one
// byte less is shown but refused, exactly this many is saved.
constexpr size_t MIN_LENGTH = 0xDCA2;  // to the last byte of the catalog file name

// Up to `n` bytes from the start of a file.
Bytes read_prefix(const std::string& path, size_t n) {
    // A file shorter than `n`, or one that cannot be opened, gives fewer bytes or none, since the
    // buffer is cut to what the read delivered. Reading only the start keeps the gibibyte case
    // from loading the whole file.
    std::ifstream in(path, std::ios::binary);
    Bytes b(n);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    b.resize(static_cast<size_t>(in.gcount()));
    return b;
}

// A stored text as a save leaves it: the bytes, blanks to the field's end, a NUL.
Bytes stored_text(const Bytes& text, size_t width) {
    // The text must be no longer than width - 1, as the last byte is overwritten by the NUL; a
    // text longer than `width` would be copied past the buffer's end. "Staff" in 28 bytes becomes
    // 5 letters, 22 blanks and the NUL.
    Bytes b(width, ' ');
    std::copy(text.begin(), text.end(), b.begin());
    b[width - 1] = 0;
    return b;
}

// Types a valid label spacing, so that the check lets F10 through whatever the file held.
const std::vector<Key> VALID_SPACING = {TAB, CTRL_END, "5"};

// Each case puts something else under the target's name and expects the ending for a missing file,
// with a bell, without the form and with the folder as it was.
TEST(HostileFile, WhatIsNoRegularFileCountsAsMissingAndIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
    };
    // Several of these would hang a program that simply opened and read them: a blocking open of
    // the FIFO waits for a writer, and /dev/zero never ends. The link to itself cannot be
    // resolved, and the dangling one would create its target if it were opened for creation.
    const Case cases[] = {
        {"nothing", [](const TempDir&) {}},
        {"a directory", [](const TempDir& d) { fs::create_directory(d.file("bvq.exe")); }},
        {"a FIFO without a writer",
         [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("bvq.exe").c_str(), 0666), 0); }},
        {"a link to a character device",
         [](const TempDir& d) { fs::create_symlink("/dev/zero", d.file("bvq.exe")); }},
        {"a dangling link",
         [](const TempDir& d) { fs::create_symlink("absent.exe", d.file("bvq.exe")); }},
        {"a link to itself",
         [](const TempDir& d) { fs::create_symlink("bvq.exe", d.file("bvq.exe")); }},
        {"a link to the folder",
         [](const TempDir& d) { fs::create_symlink(".", d.file("bvq.exe")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        // No target is made, so that `make` finds the name free.
        o.with_target = false;
        o.prepare = c.make;
        ProgramRun run(o);
        Session& s = run.session();
        const PathState before = path_state(run.target_path());
        ASSERT_TRUE(run.pass_notice());
        expect_end_with(s, 1, {texts::NOT_FOUND[0], texts::NOT_FOUND[1], texts::NOT_FOUND[2]});
        EXPECT_GE(s.bell_count(), 1);
        EXPECT_FALSE(s.find_text(texts::FORM_TITLE));
        EXPECT_EQ(path_state(run.target_path()), before);
        // A write through the dangling link would have created absent.exe. symlink_status() does
        // not follow links, so it speaks of that name itself.
        EXPECT_FALSE(fs::exists(fs::symlink_status(run.dir().file("absent.exe"))));
        // The folder holds no more than it did.
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(run.dir().path())) ++entries;
        // A dangling link is an entry too, so before.exists must tell whether the name is there,
        // not whether it leads anywhere.
        EXPECT_EQ(entries, before.exists ? 1 : 0);
    }
}

// The user cannot write the file: the form works, the save fails as if there were no file.
TEST(HostileFile, AFileTheUserCannotWriteIsShownButNotSaved) {
    // Both cases open and show the file normally; the refusal comes with F10. The screen is
    // compared with the demo texts first, to show that reading was not affected.
    struct Case {
        const char* name;
        mode_t mode;
        bool only_when_root;  // mode 0644 binds a user only when someone else owns the file
    };
    const Case cases[] = {
        {"read-only", 0444, false},
        {"owned by another user", 0644, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the tester owns the file and mode 0644 would let the save through, so the
        // case would test nothing.
        if (c.only_when_root && geteuid() != 0) continue;
        RunOptions o;
        o.target_mode = c.mode;
        // As root the child has to drop its privileges, or the modes would not bind it.
        o.session.unprivileged = true;
        ProgramRun run(o);
        Session& s = run.session();
        const PathState before = path_state(run.target_path());
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        EXPECT_TRUE(screen_is(s, form_rows(demo_texts())));
        press(s, {"D", F10});
        expect_end_with(s, 1, {texts::NOT_FOUND[0], texts::NOT_FOUND[1], texts::NOT_FOUND[2]});
        EXPECT_TRUE(run.target_unchanged());
        // The contents and the state of the name are compared separately, so a file replaced by an
        // equal copy can be noticed as well.
        EXPECT_EQ(path_state(run.target_path()), before);
    }
}

TEST(HostileFile, AFileTooShortForTheSettingsIsShownButNeverLengthened) {
    struct Case {
        const char* name;
        std::vector<std::string> demo_options;
        FormTexts shown;
        bool emptied = false;  // cut to nothing after it is made
    };
    // Fields whose bytes lie before the cut keep the demo's values, three letters of level 0 are
    // left, and what follows the cut is expected to look as if the file held zeros.
    FormTexts cut_in_level_0 = zero_texts();
    cut_in_level_0.drive = "C";
    cut_in_level_0.label_spacing = "  1";
    cut_in_level_0.lines_per_page = " 66";
    cut_in_level_0.security_level[0] = "Pub";
    FormTexts cut_in_lines = zero_texts();
    // 300 is stored low byte first as 2C 01. With the file ending between the two, the missing
    // high byte counts as zero and 0x2C reads as 44.
    cut_in_lines.lines_per_page = " 44";  // only the low byte of 300 (0x012C) is there
    // The four lengths cut the settings at different places: before all of them, one byte before
    // their end, inside a text and inside a two-byte number.
    const Case cases[] = {
        {"empty", {}, zero_texts(), true},
        {"one byte short", {"--size", std::to_string(MIN_LENGTH - 1)}, demo_texts()},
        {"ending inside level 0", {"--size", std::to_string(0xDC2C)}, cut_in_level_0},
        {"ending inside lines per page",
         {"--size", std::to_string(0x0248), "--lines", "300"},
         cut_in_lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.demo_options = c.demo_options;
        if (c.emptied) {
            o.prepare = [](const TempDir& d) {
                ASSERT_EQ(truncate(d.file("bvq.exe").c_str(), 0), 0);
            };
        }
        ProgramRun run(o);
        Session& s = run.session();
        const PathState before = path_state(run.target_path());
        const Bytes bytes_before = run.target_now();
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        EXPECT_TRUE(screen_is(s, form_rows(c.shown)));
        // Needed for the files whose spacing reads as zero: the test is after the refusal for
        // length, not one for an invalid field.
        press(s, VALID_SPACING);
        press(s, {F10});
        expect_end_with(s, 1, {texts::TOO_SHORT[0], texts::TOO_SHORT[1]});
        // The bytes show that nothing was written or appended before the length was found too
        // short.
        EXPECT_EQ(run.target_now(), bytes_before);
        EXPECT_EQ(path_state(run.target_path()), before);
    }
}

// Saving must change the settings where they stand and leave the length alone, at the exact
// minimum and for a file far larger than its contents.
TEST(HostileFile, LongEnoughFilesAreSavedInPlaceWithTheirLength) {
    struct Case {
        const char* name;
        std::vector<std::string> demo_options;
        off_t truncate_to;  // 0: as made
    };
    const Case cases[] = {
        {"exactly long enough", {"--size", std::to_string(MIN_LENGTH)}, 0},
        {"a sparse gibibyte", {}, off_t{1} << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.demo_options = c.demo_options;
        if (c.truncate_to) {
            o.prepare = [&](const TempDir& d) {
                ASSERT_EQ(truncate(d.file("bvq.exe").c_str(), c.truncate_to), 0);
            };
        }
        ProgramRun run(o);
        Session& s = run.session();
        const PathState before = path_state(run.target_path());
        // Taken before the save, for the block count that is compared at the end.
        struct stat st_before {};
        ASSERT_EQ(stat(run.target_path().c_str(), &st_before), 0);
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        EXPECT_TRUE(screen_is(s, form_rows(demo_texts())));
        // TAB goes from the drive to the label spacing. Its three cells take 009, which must be
        // stored as the single byte 9.
        press(s, {TAB, "009", F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_EQ(path_state(run.target_path()), before);
        // The part that was made with content; the rest of a sparse file is a hole.
        const Bytes now = read_prefix(run.target_path(), run.original().size());
        // Compares the part made with content against the original; differences may lie only
        // within the settings.
        EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
        EXPECT_TRUE(region_is(now, target::LABEL_SPACING.offset, {9}));
        if (c.truncate_to) {
            struct stat st {};
            ASSERT_EQ(stat(run.target_path().c_str(), &st), 0);
            // st_blocks counts allocated space, not length. A save that copied the whole file
            // would keep the length and the zeros but could fill the hole and raise this number.
            EXPECT_EQ(st.st_blocks, st_before.st_blocks) << "the hole was filled";
            std::ifstream in(run.target_path(), std::ios::binary);
            // The last 4096 bytes must still be there and read as zeros, which shows that the file
            // was not cut short either.
            in.seekg(c.truncate_to - 4096);
            Bytes tail(4096);
            in.read(reinterpret_cast<char*>(tail.data()), 4096);
            EXPECT_EQ(tail, Bytes(4096, 0));
        }
    }
}

// Stored texts of every kind of byte: shown as their PC glyphs without disturbing the rest
// of the screen or the terminal, and saved as the field showed them.
TEST(HostileFile, OddBytesInTheTextsShowAsGlyphsAndSurviveASave) {
    struct Case {
        const char* name;
        ByteRange range;
        Bytes stored;  // what the file holds there (a NUL follows where it fits)
        int field;     // 0-3 a security level, 4 the catalog file name
        std::string shown;
        Bytes saved;
    };
    const Bytes letters28 = to_bytes("ABCDEFGHIJKLMNOPQRSTUVWXYZab");
    const Bytes letters9 = to_bytes("CATALOGUE");
    const Bytes escapes = to_bytes("\x1b[2J\x1b]0;x\x07");
    const Bytes c0 = {'\r', '\n', '\b', '\t', 0x0E, 0x0F, 0x7F, 0x01, 'z'};
    const Bytes c1 = {0x9B, '2', 'J', 0x9D, '0', ';', 't', 0x9C};
    const Bytes high = {0x80, 0x9B, 0xB0, 0xDB, 0xE1, 0xFE, 0xFF};
    const Case cases[] = {
        {"a level with no NUL in its 28 bytes", target::SECURITY_LEVEL[0], letters28, 0,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZa",
         stored_text(Bytes(letters28.begin(), letters28.begin() + 27), 28)},
        {"a catalog file name with no NUL in its 9 bytes", target::CATALOG_FILENAME, letters9, 4,
         "CATALOGU", stored_text(to_bytes("CATALOGU"), 9)},
        {"escape sequences and a bell", target::SECURITY_LEVEL[0], escapes, 0,
         "\u2190[2J\u2190]0;x\u2022", stored_text(escapes, 28)},
        {"line ends, tabs, shifts and DEL", target::SECURITY_LEVEL[2], c0, 2,
         "\u266A\u25D9\u25D8\u25CB\u266B\u263C\u2302\u263Az", stored_text(c0, 28)},
        {"eight-bit control sequences", target::SECURITY_LEVEL[3], c1, 3, "\u00A22J\u00A50;t\u00A3",
         stored_text(c1, 28)},
        {"bytes from 0x80 up", target::CATALOG_FILENAME, high, 4,
         "\u00C7\u00A2\u2591\u2588\u00DF\u25A0 ", stored_text(high, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes with_nul = c.stored;
        if (with_nul.size() < c.range.length) with_nul.push_back(0);
        RunOptions o;
        o.demo_options = demo_poke(c.range.offset, with_nul);
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        FormTexts t = demo_texts();
        (c.field < 4 ? t.security_level[c.field] : t.catalog_filename) = c.shown;
        EXPECT_TRUE(screen_is(s, form_rows(t)));
        // Nothing reached the terminal as a control: no bell, no title, no other screen.
        EXPECT_EQ(s.bell_count(), 0);
        EXPECT_EQ(without_cursor_colour(s.raw()).find("\x1b]"), std::string::npos);
        EXPECT_TRUE(s.altscreen());
        press(s, {F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        const Bytes now = run.target_now();
        EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
        EXPECT_TRUE(region_is(now, c.range.offset, c.saved));
    }
}

// Stored numbers and letters that typing could never produce: shown as well as three or one
// cells allow, and written back as they were while the field is left alone.
TEST(HostileFile, OddStoredValuesAreShownAndKeptWhenUntouched) {
    // `shown` is checked before `typed` is sent, so a case that types over its value still expects
    // the old one on the screen first. An empty `typed` means that the form is saved untouched.
    struct Case {
        const char* name;
        std::vector<std::string> demo_options;
        std::vector<Key> typed;  // before F10
        FieldPlace place;
        std::string shown;
        ByteRange range;
        Bytes saved;
    };
    // Builds the demo option that stores the given number as the lines per page.
    const auto lines = [](const char* v) { return std::vector<std::string>{"--lines", v}; };
    const FieldPlace lpp = field::LINES_PER_PAGE;
    const ByteRange lpp_at = target::LINES_PER_PAGE;
    const ByteRange drive_at = target::DRIVE;
    // Lines per page is a signed 16-bit number, low byte first: 1000 is 0x03E8 and gives E8 03,
    // -100 is 0xFF9C and gives 9C FF. What needs more than three cells shows as stars, so -99
    // still fits and -100 does not. Some values are normalized by the save: a nonzero auto label
    // becomes 1, a NUL drive a blank and a lower-case drive its capital.
    const Case cases[] = {
        {"lines 1000", lines("1000"), {}, lpp, "***", lpp_at, {0xE8, 0x03}},
        {"lines 32767", lines("32767"), {}, lpp, "***", lpp_at, {0xFF, 0x7F}},
        {"lines -100", lines("-100"), {}, lpp, "***", lpp_at, {0x9C, 0xFF}},
        {"lines -32768", lines("-32768"), {}, lpp, "***", lpp_at, {0x00, 0x80}},
        {"lines -5", lines("-5"), {}, lpp, " -5", lpp_at, {0xFB, 0xFF}},
        {"lines -99", lines("-99"), {}, lpp, "-99", lpp_at, {0x9D, 0xFF}},
        {"lines 999", lines("999"), {}, lpp, "999", lpp_at, {0xE7, 0x03}},
        {"lines 0", lines("0"), {}, lpp, "  0", lpp_at, {0x00, 0x00}},
        {"lines 1000 typed over",
         lines("1000"),
         {TAB, TAB, CTRL_END, "42"},
         lpp,
         "***",
         lpp_at,
         {42, 0}},
        {"auto label 0xFF", {"--auto", "255"}, {}, field::AUTO_LABEL, "Y", target::AUTO_LABEL, {1}},
        {"auto label 2", {"--auto", "2"}, {}, field::AUTO_LABEL, "Y", target::AUTO_LABEL, {1}},
        {"label spacing 255",
         {"--spacing", "255"},
         {},
         field::LABEL_SPACING,
         "255",
         target::LABEL_SPACING,
         {255}},
        {"drive NUL", demo_poke(drive_at.offset, {0x00}), {}, field::DRIVE, " ", drive_at, {0x20}},
        {"drive ESC",
         demo_poke(drive_at.offset, {0x1B}),
         {},
         field::DRIVE,
         "\u2190",
         drive_at,
         {0x1B}},
        {"drive 0xFF", demo_poke(drive_at.offset, {0xFF}), {}, field::DRIVE, " ", drive_at, {0xFF}},
        {"drive lower case", {"--drive", "e"}, {}, field::DRIVE, "e", drive_at, {'E'}},
        {"drive digit", {"--drive", "7"}, {}, field::DRIVE, "7", drive_at, {'7'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.demo_options = c.demo_options;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        // Read by cells with blanks kept, so that padding such as the two blanks before 0 is
        // checked too.
        EXPECT_EQ(s.text_at(c.place.at.row, c.place.at.col, c.place.cells), c.shown);
        EXPECT_EQ(s.bell_count(), 0);
        press(s, c.typed);
        press(s, {F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        const Bytes now = run.target_now();
        EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
        // For a value shown as stars this is the proof that the number was kept in full and not
        // rebuilt from what the screen showed.
        EXPECT_TRUE(region_is(now, c.range.offset, c.saved));
    }
}

// Whatever stands under the name when F10 comes is what the save deals with.
TEST(HostileFile, TheFileChangedUnderTheFormBetweenLoadAndSave) {
    // `swap` runs while the form is open, so the program has loaded one file and finds another, or
    // none, when it saves. An empty `lines` stands for a save that succeeds; otherwise these are
    // the texts of the refusal.
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> swap;
        bool unprivileged;
        int status;
        std::vector<std::string> lines;  // left on the screen; empty for a save
        bool asks = false;  // another file under the name: the save asks before it writes
    };
    const std::vector<std::string> not_found = {texts::NOT_FOUND[0], texts::NOT_FOUND[1],
                                                texts::NOT_FOUND[2]};
    // rename() replaces the name in one step and puts a different file under it; the loaded one
    // lives on under its second name.
    const auto rename_over = [](const TempDir& d, const std::string& name) {
        ASSERT_EQ(std::rename(d.file(name).c_str(), d.file("bvq.exe").c_str()), 0);
    };
    const Case cases[] = {
        {"another program file renamed over it",
         [&](const TempDir& d) {
             // Its drive, spacing and first level differ from those in the form, so the values
             // found after the save show which side won.
             make_demo_target(d.file("new.exe"), {"--seed", "7", "--size", "60000", "--drive", "Z",
                                                  "--level", "0=Other", "--spacing", "99"});
             chmod(d.file("new.exe").c_str(), 0666);
             rename_over(d, "new.exe");
         },
         false,
         0,
         {},
         true},
        {"removed", [](const TempDir& d) { fs::remove(d.file("bvq.exe")); }, false, 1, not_found},
        {"a directory in its place",
         [](const TempDir& d) {
             fs::remove(d.file("bvq.exe"));
             fs::create_directory(d.file("bvq.exe"));
         },
         false, 1, not_found},
        {"a FIFO in its place",
         [](const TempDir& d) {
             fs::remove(d.file("bvq.exe"));
             ASSERT_EQ(mkfifo(d.file("bvq.exe").c_str(), 0666), 0);
         },
         false, 1, not_found},
        {"a read-only file in its place",
         [&](const TempDir& d) {
             // Another program file with a mode that forbids writing. The case needs an
             // unprivileged child, since root could write it all the same.
             make_demo_target(d.file("new.exe"), {"--seed", "9"});
             chmod(d.file("new.exe").c_str(), 0444);
             rename_over(d, "new.exe");
         },
         true, 1, not_found},
        {"a short file in its place",
         [&](const TempDir& d) {
             // 4096 bytes are well below MIN_LENGTH. The question about the changed file still
             // comes first; only after F10 confirms it does the save refuse the length.
             make_demo_target(d.file("new.exe"), {"--size", "4096"});
             rename_over(d, "new.exe");
         },
         false,
         1,
         {texts::TOO_SHORT[0], texts::TOO_SHORT[1]},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.session.unprivileged = c.unprivileged;
        // Makes the first file writable for the child, so that the refusal can come only from the
        // file swapped in.
        if (c.unprivileged) o.target_mode = 0666;
        // A second name keeps the loaded file reachable after the swap.
        o.prepare = [](const TempDir& d) {
            ASSERT_EQ(link(d.file("bvq.exe").c_str(), d.file("old.exe").c_str()), 0);
        };
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        // Four TABs lead from the drive to the first security level, past spacing, lines per page
        // and auto label.
        press(s, {TAB, TAB, TAB, TAB, CTRL_END, "Swapped"});
        ASSERT_TRUE(
            s.wait_for([&] { return s.text_at(14, 27, 8) == "Swapped "; }, "the typed level"));
        // Done after the typed text is on the screen: the form is known to be loaded and edited,
        // and F10 alone is still to come.
        c.swap(run.dir());
        const PathState swapped = path_state(run.target_path());
        // Only a regular file is read here; opening the FIFO would block the test itself.
        const Bytes swapped_bytes = S_ISREG(swapped.mode) ? run.target_now() : Bytes{};
        press(s, {F10});
        // F10 has not written yet when the question appears; a second F10 confirms. In the other
        // cases the save has to end without asking.
        if (c.asks) {
            ASSERT_TRUE(s.wait_for(
                [&] {
                    return s.row_text(1) ==
                           "bvq.exe was changed by another program since it was read.";
                },
                "the question whether to write over it"))
                << s.dump();
            press(s, {F10});
        }
        if (c.lines.empty()) {
            EXPECT_EQ(s.wait_exit(), c.status) << s.dump();
            EXPECT_FALSE(s.altscreen());
            const Bytes now = run.target_now();
            // Compared with the file swapped in, not the one loaded: the bytes outside the
            // settings must remain those of the new file.
            EXPECT_TRUE(only_ranges_differ(swapped_bytes, now, target::all_settings()));
            // The values of the form, not those of the new file.
            EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'C'}));
            EXPECT_TRUE(region_is(now, target::LABEL_SPACING.offset, {1}));
            EXPECT_TRUE(region_is(now, target::SECURITY_LEVEL[0].offset,
                                  stored_text(to_bytes("Swapped"), 28)));
            EXPECT_TRUE(region_is(now, target::SECURITY_LEVEL[1].offset,
                                  stored_text(to_bytes("Staff"), 28)));
        } else {
            expect_end_with(s, c.status, c.lines);
            // A refused save must leave the file that was swapped in byte for byte as it was; a
            // folder, a FIFO or a missing name has no bytes to compare.
            if (S_ISREG(swapped.mode)) {
                EXPECT_EQ(run.target_now(), swapped_bytes);
            }
        }
        EXPECT_EQ(path_state(run.target_path()), swapped);
        // The file that was loaded is never written once it has left the name.
        EXPECT_EQ(read_bytes(run.dir().file("old.exe")), run.original());
    }
}

}  // namespace
}  // namespace e2e
