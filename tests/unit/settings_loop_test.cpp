// The whole program over the scripted host: form loop, saves, Esc, other keys.
#include "platform/file.h"
#include "settings_fixture.h"

using namespace settings_test;
using console::KEY_CTRL_END;
using console::KEY_ESC;
using console::KEY_F10;
using console::KEY_RIGHT;
using console::KEY_TAB;

namespace {

// Each test queues the whole run first, keys and checks alike, and only then calls run_program(),
// which takes them in that order. A then() callback therefore sees the screen and the file as they
// are between the key before it and the key after it. The first blank key of each script answers
// the notice that comes before the form.
class FormLoopTest : public SettingsTest {
protected:
    // The program's end after Esc or a save: a blank screen, the cursor home.
    void expect_clean_end(int status) {
        EXPECT_EQ(status, 0);
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
        EXPECT_EQ(support::cursor(), (support::Cursor{1, 1}));
        // A key still queued means the program ended sooner than the script expected, for instance
        // because F10 was accepted where a refusal was due.
        EXPECT_EQ(host.pending(), 0u) << "keys left unread";
    }
    // Only the 126 setting bytes may differ, and the length never.
    void expect_only_settings_changed(const TargetImage& before) {
        const std::vector<uint8_t> after = file_bytes();
        ASSERT_EQ(after.size(), before.bytes.size());
        for (size_t i = 0; i < after.size(); ++i) {
            if (!is_setting_byte(i)) {
                ASSERT_EQ(after[i], before.bytes[i]) << "offset " << i;
            }
        }
    }
    // Reads the file afresh, so it must be called after the run. Numbers come back in file order,
    // low byte first: 66 lines per page is {66, 0}.
    std::vector<uint8_t> saved(uint32_t offset, uint32_t width) {
        const std::vector<uint8_t> after = file_bytes();
        return {after.begin() + offset, after.begin() + offset + width};
    }
    // Text and attributes are joined per row so that one comparison covers both; the cursor is not
    // part of it and has to be checked apart.
    std::vector<std::string> screen_rows() {
        std::vector<std::string> rows;
        for (int r = 1; r <= 25; ++r) rows.push_back(support::row_text(r) + support::row_attrs(r));
        return rows;
    }
};

TEST_F(FormLoopTest, RefusedSpacingIsCorrectedThenSaved) {
    TargetImage img;
    img.spacing(10).lines(66).auto_label(0).drive('C');
    img.write();
    host.key(' ');
    // Tab goes from the drive field to the spacing field, where 300 fits the three cells but not
    // the range 1 to 255, so it is the check at F10 that refuses it.
    host.key(KEY_TAB).text("300").key(KEY_F10);
    host.then([&](pc::Machine&) {
        EXPECT_EQ(row(1), "The label spacing value must be between 1 and 255");
        EXPECT_EQ(row(3), "Press any key to continue");
        EXPECT_EQ(file_bytes(), img.bytes) << "nothing saved yet";
    });
    host.key(' ');
    host.then([&](pc::Machine&) {
        // The form is back with the texts as typed, and the pass on the field in error.
        EXPECT_EQ(support::trimmed(support::row_text(8)), "           Label Spacing: 300  (1-255)");
        EXPECT_EQ(support::cursor(), (support::Cursor{8, 27}));
    });
    // Typing starts at the field's first cell and overwrites, so 120 replaces all three digits of
    // 300 with no clearing needed.
    host.text("120").key(KEY_F10);

    const int status = run_program();

    expect_clean_end(status);
    expect_only_settings_changed(img);
    EXPECT_EQ(saved(OFF_SPACING, 1), std::vector<uint8_t>{120});
    EXPECT_EQ(saved(OFF_LINES, 2), (std::vector<uint8_t>{66, 0}));
    EXPECT_EQ(saved(OFF_AUTO, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(saved(OFF_DRIVE, 1), std::vector<uint8_t>{'C'});
    EXPECT_EQ(host.tones(), 1);
}

TEST_F(FormLoopTest, EscWritesNothing) {
    // The third road enters 000 as the spacing, below the minimum of 1; the blank dismisses the
    // message, and Esc then leaves from the form that came back.
    const std::vector<std::vector<uint16_t>> roads = {
        {KEY_ESC},
        {'x', KEY_TAB, '9', '9', '9', KEY_ESC},           // edits are dropped
        {KEY_TAB, '0', '0', '0', KEY_F10, ' ', KEY_ESC},  // after a refused check
    };
    for (const auto& road : roads) {
        pc::machine().reset(&host);
        settings::reset_program_state();
        // A save would change bytes here: the text after the NUL becomes blanks.
        TargetImage img;
        img.put(OFF_LEVEL[0] + 7, {'j', 'u', 'n', 'k'});
        img.write();
        host.key(' ');
        for (uint16_t k : road) host.key(k);

        const int status = run_program();

        SCOPED_TRACE("road of " + std::to_string(road.size()) + " keys");
        expect_clean_end(status);
        // The whole file is compared, setting bytes included, so even a rewrite that merely pads a
        // text would fail.
        EXPECT_EQ(file_bytes(), img.bytes);
    }
}

TEST_F(FormLoopTest, OtherEndingKeysSoundTheToneAndEditingGoesOnAtTheSameCell) {
    for (uint16_t key : {console::KEY_F1, uint16_t(0x143), console::KEY_PGUP, console::KEY_PGDN}) {
        pc::machine().reset(&host);
        // The recorded tones would otherwise add up over the four keys, and exactly one is
        // expected for each.
        host.sounds.clear();
        settings::reset_program_state();
        TargetImage().write();
        // Filled by the first callback and read by the second, both during run_program(), so it is
        // captured by reference and has to live until that call returns.
        std::vector<std::string> before;
        host.key(' ').key(KEY_TAB).key(KEY_RIGHT);
        host.then([&](pc::Machine&) {
            before = screen_rows();
            EXPECT_EQ(support::cursor(), (support::Cursor{8, 28}));
        });
        host.key(key);
        host.then([&](pc::Machine&) {
            EXPECT_EQ(host.tones(), 1);
            EXPECT_EQ(screen_rows(), before) << "redrawn unchanged";
            EXPECT_EQ(support::cursor(), (support::Cursor{8, 28}));
        });
        host.key('7');
        host.then([&](pc::Machine&) { EXPECT_EQ(support::char_at(8, 28), '7'); });
        host.key(KEY_ESC);

        const int status = run_program();

        SCOPED_TRACE("key " + std::to_string(key));
        expect_clean_end(status);
        EXPECT_EQ(host.tones(), 1);
    }
}

TEST_F(FormLoopTest, LettersAreWrittenUpperCaseAndTheDriveFieldKeepsItsTyping) {
    TargetImage img;
    img.write();
    // The typed drive letter moves the cursor on to the spacing field.
    host.key(' ').key('c').keys({KEY_TAB, KEY_TAB}).key('q').key(KEY_F10);
    host.then([](pc::Machine&) {
        EXPECT_EQ(row(1), "You must enter a Y or N for the auto label option");
    });
    host.key(' ');
    host.then([](pc::Machine&) {
        EXPECT_EQ(support::char_at(6, 27), 'c');
        EXPECT_EQ(support::char_at(12, 27), 'Q') << "the check upper-cases the option in place";
        EXPECT_EQ(support::cursor(), (support::Cursor{12, 27}));
    });
    host.key('y').key(KEY_F10);

    const int status = run_program();

    expect_clean_end(status);
    EXPECT_EQ(saved(OFF_DRIVE, 1), std::vector<uint8_t>{0x43});
    EXPECT_EQ(saved(OFF_AUTO, 1), std::vector<uint8_t>{1});
}

TEST_F(FormLoopTest, TextsAreWrittenAsTheirFieldsShowThem) {
    TargetImage img;
    img.level(0, "").catalog("CAT");
    img.put(OFF_LEVEL[1], {'a', 'b', 0, 'o', 'l', 'd'});  // an earlier, longer text
    // Fills all 28 bytes, so the stored text has no end of its own; the save must write 27 of them
    // and a NUL in the last byte.
    for (uint32_t k = 0; k < LEVEL_WIDTH; ++k) img.put(OFF_LEVEL[3] + k, {'Z'});  // no NUL
    img.write();
    host.key(' ').keys({KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB}).text("Secret").key(KEY_F10);

    const int status = run_program();

    expect_clean_end(status);
    expect_only_settings_changed(img);
    // Builds a text as the file holds it after a save: blanks up to the field's cells, then one
    // NUL. "CAT" in 8 cells becomes CAT, five blanks and a NUL, 9 bytes in all.
    auto text = [](const std::string& s, size_t cells) {
        std::vector<uint8_t> v = bytes_of(padded(s, cells));
        v.push_back(0);
        return v;
    };
    EXPECT_EQ(saved(OFF_LEVEL[0], LEVEL_WIDTH), text("Secret", 27));
    EXPECT_EQ(saved(OFF_LEVEL[1], LEVEL_WIDTH), text("ab", 27));
    EXPECT_EQ(saved(OFF_LEVEL[2], LEVEL_WIDTH), text("Secret", 27)) << "stored as \"Secret\"";
    EXPECT_EQ(saved(OFF_LEVEL[3], LEVEL_WIDTH), text(std::string(27, 'Z'), 27));
    EXPECT_EQ(saved(OFF_CATALOG, CATALOG_WIDTH), text("CAT", 8));
}

TEST_F(FormLoopTest, ScalarValuesWrittenBack) {
    // set prepares the stored value, and bytes is what the file must hold at offset after F10.
    // Line counts are 16 bits, low byte first: 999 is 0x03E7, so E7 03. A number too wide for the
    // three cells, such as 1000 or -32768, is kept when untouched, while a blanked field counts as
    // 0. Auto label bytes 2 and FF both come back as 1, and a drive byte of 0 as a blank.
    struct Case {
        const char* what;
        void (*set)(TargetImage&);
        std::vector<uint16_t> keys;  // after the notice's key, before F10
        uint32_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"lines -5 untouched",
         [](TargetImage& i) {
             // -5 is 0xFFFB as a 16-bit value, hence FB and then FF; it fits the field as " -5"
             // and must survive the way through the text and back.
             i.put(OFF_LINES, {0xFB, 0xFF});
         },
         {},
         OFF_LINES,
         {0xFB, 0xFF}},
        {"lines 0", [](TargetImage& i) { i.lines(0); }, {}, OFF_LINES, {0, 0}},
        {"lines 999", [](TargetImage& i) { i.lines(999); }, {}, OFF_LINES, {0xE7, 0x03}},
        {"lines 1000 untouched",
         [](TargetImage& i) { i.lines(1000); },
         {},
         OFF_LINES,
         {0xE8, 0x03}},
        {"lines -32768 untouched",
         [](TargetImage& i) { i.lines(INT16_MIN); },
         {},
         OFF_LINES,
         {0x00, 0x80}},
        {"lines 1000 typed over",
         [](TargetImage& i) { i.lines(1000); },
         {KEY_TAB, KEY_TAB, '1', '2', '3'},
         OFF_LINES,
         {123, 0}},
        {"lines blanked",
         [](TargetImage& i) { i.lines(66); },
         {KEY_TAB, KEY_TAB, KEY_CTRL_END},
         OFF_LINES,
         {0, 0}},
        {"auto 2", [](TargetImage& i) { i.auto_label(2); }, {}, OFF_AUTO, {1}},
        {"auto FF", [](TargetImage& i) { i.auto_label(0xFF); }, {}, OFF_AUTO, {1}},
        {"auto 0", [](TargetImage& i) { i.auto_label(0); }, {}, OFF_AUTO, {0}},
        {"spacing 255", [](TargetImage& i) { i.spacing(255); }, {}, OFF_SPACING, {255}},
        {"spacing 1", [](TargetImage& i) { i.spacing(1); }, {}, OFF_SPACING, {1}},
        {"drive 0", [](TargetImage& i) { i.drive(0); }, {}, OFF_DRIVE, {0x20}},
        {"drive a", [](TargetImage& i) { i.drive('a'); }, {}, OFF_DRIVE, {'A'}},
    };
    for (const Case& c : cases) {
        pc::machine().reset(&host);
        settings::reset_program_state();
        TargetImage img;
        c.set(img);
        img.write();
        host.key(' ');
        for (uint16_t k : c.keys) host.key(k);
        host.key(KEY_F10);

        const int status = run_program();

        SCOPED_TRACE(c.what);
        expect_clean_end(status);
        expect_only_settings_changed(img);
        EXPECT_EQ(saved(c.offset, uint32_t(c.bytes.size())), c.bytes);
    }
}

TEST_F(FormLoopTest, StoredSpacingZeroMustBeChangedBeforeSaving) {
    TargetImage img;
    // Zero is outside 1 to 255, so the check refuses it even though the user never touched the
    // field.
    img.spacing(0);
    img.write();
    host.key(' ').key(KEY_F10).key(' ');
    host.then([](pc::Machine&) { EXPECT_EQ(support::cursor(), (support::Cursor{8, 27})); });
    host.text("8").key(KEY_F10);  // overwrites the first cell: "8 0" reads as 8

    const int status = run_program();

    expect_clean_end(status);
    EXPECT_EQ(saved(OFF_SPACING, 1), std::vector<uint8_t>{8});
}

TEST_F(FormLoopTest, FileGoneBeforeTheSaveEndsWithTheThreeLines) {
    TargetImage().write();
    host.key(' ');
    host.then([](pc::Machine&) { std::filesystem::remove("bvq.exe"); });
    host.key(KEY_F10);

    const int status = run_program();

    EXPECT_EQ(status, 1);
    EXPECT_EQ(row(1), "The Brantovelquisset program was not found on your");
    EXPECT_EQ(row(2), "default drive, please fix this problem and");
    EXPECT_EQ(row(3), "rerun this program");
    // In the platform's own words for a file that is not there.
    const platform::OpenResult gone =
        platform::real_calls().open_target("bvq.exe", platform::Access::READ);
    EXPECT_EQ(gone.failure, platform::OpenFailure::NOT_FOUND);
    EXPECT_EQ(row(4), "bvq.exe: " + platform::error_text(gone.err));
    EXPECT_EQ(host.tones(), 1);
    EXPECT_FALSE(std::filesystem::exists("bvq.exe")) << "never created";
}

TEST_F(FormLoopTest, APlaceholderPartlyTypedOverIsNeverSavedUntilItIsANumber) {
    TargetImage img;
    // Four digits do not fit three cells, so the form shows ***, which stands for keeping the
    // stored value.
    img.lines(1000);
    img.write();
    // Over the last star: "**5".
    host.key(' ').keys({KEY_TAB, KEY_TAB, KEY_RIGHT, KEY_RIGHT, '5', KEY_F10});
    host.then([&](pc::Machine&) {
        EXPECT_EQ(row(1), "The lines per page value must be a number, or *** to keep it");
        EXPECT_EQ(file_bytes(), img.bytes) << "nothing saved";
    });
    host.key(' ');
    host.then([&](pc::Machine&) {
        EXPECT_EQ(support::trimmed(support::row_text(10)),
                  "          Lines per page: **5  (0-999)");
        EXPECT_EQ(support::cursor(), (support::Cursor{10, 27})) << "back on the field";
    });
    // Ctrl-End, pressed on the field's first cell, clears **5 with its stars, so that the field
    // then holds just 40.
    host.keys({KEY_CTRL_END, '4', '0', KEY_F10});

    const int status = run_program();

    expect_clean_end(status);
    EXPECT_EQ(saved(OFF_LINES, 2), (std::vector<uint8_t>{40, 0}));
}

}  // namespace
