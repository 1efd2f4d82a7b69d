// Editing the settings form in a terminal and what F10 or Esc leave in bvq.exe afterwards.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/program.h"

namespace e2e {
namespace {

using keys::CTRL_END;
using keys::ESC;
using keys::F10;
using keys::RIGHT;
using keys::TAB;

testing::AssertionResult wait_field(Session& s, const FieldPlace& f, const std::string& text) {
    return s.wait_for([&] { return s.text_at(f.at.row, f.at.col, f.cells) == text; },
                      "the field at row " + std::to_string(f.at.row) + " reading \"" + text + "\"");
}

// After a refused F10: the messages from row 1, the prompt two rows below the last, nothing
// else on the screen, and the cursor hidden while the prompt waits.
testing::AssertionResult check_screen_is(Session& s, const std::vector<const char*>& messages) {
    const int prompt_row = static_cast<int>(messages.size()) + 2;
    auto shown = s.wait_for_row(prompt_row, texts::CHECK_PROMPT);
    if (!shown) return shown;
    std::vector<std::string> expected(25);
    for (size_t i = 0; i < messages.size(); ++i) expected[i] = messages[i];
    expected[prompt_row - 1] = texts::CHECK_PROMPT;
    auto same = screen_is(s, expected);
    if (!same) return same;
    if (s.cursor_visible()) return testing::AssertionFailure() << "the cursor is visible";
    return testing::AssertionSuccess();
}

// The text of a field holding `typed`: blanks to the end of its cells.
std::string padded(const std::string& typed, int cells) {
    int glyphs = 0;
    for (char ch : typed) glyphs += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return typed + std::string(static_cast<size_t>(std::max(0, cells - glyphs)), ' ');
}

Bytes le16(int v) {
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
}

// A stored text as a save leaves it: the characters, blanks to the field's end, a NUL.
Bytes stored_text(const std::string& text, size_t width) {
    Bytes b(width, ' ');
    std::copy(text.begin(), text.end(), b.begin());
    b[width - 1] = 0;
    return b;
}

// A save ended the program normally; bvq.exe has the same length and differs from before
// only within the nine settings.
void expect_saved(ProgramRun& run) {
    Session& s = run.session();
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(only_ranges_differ(run.original(), run.target_now(), target::all_settings()));
}

TEST(FormEdit, ATooLargeLabelSpacingIsRefusedThenCorrectedAndSaved) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {TAB, "300"});
    ASSERT_TRUE(wait_field(s, field::LABEL_SPACING, "300"));
    const int bells = s.bell_count();
    press(s, {F10});
    ASSERT_TRUE(check_screen_is(s, {texts::LABEL_SPACING_ERROR}));
    EXPECT_GT(s.bell_count(), bells);
    EXPECT_FALSE(s.exited());
    EXPECT_TRUE(run.target_unchanged());

    press(s, {" "});
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
    FormTexts shown = demo_texts();
    shown.label_spacing = "300";
    EXPECT_TRUE(screen_is(s, form_rows(shown)));
    EXPECT_TRUE(s.cursor_visible());

    press(s, {CTRL_END, "5"});
    ASSERT_TRUE(wait_field(s, field::LABEL_SPACING, "5  "));
    press(s, {F10});
    expect_saved(run);
    const Bytes now = run.target_now();
    EXPECT_TRUE(region_is(now, target::LABEL_SPACING.offset, {5}));
    EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'C'}));
    EXPECT_TRUE(region_is(now, target::LINES_PER_PAGE.offset, le16(66)));
    EXPECT_TRUE(region_is(now, target::AUTO_LABEL.offset, {0}));
    // Whatever the file held behind a text's NUL gives way to the field's blanks.
    EXPECT_TRUE(region_is(now, target::SECURITY_LEVEL[0].offset, stored_text("Public", 28)));
    EXPECT_TRUE(region_is(now, target::CATALOG_FILENAME.offset, stored_text("CATALOG", 9)));
}

TEST(FormEdit, EscRightAfterTheStartLeavesTheFileAsItWas) {
    ProgramRun run;
    Session& s = run.session();
    const PathState before = path_state(run.target_path());
    ASSERT_TRUE(start_editing(run));
    press(s, {ESC});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(run.target_unchanged());
    EXPECT_EQ(path_state(run.target_path()), before);
}

TEST(FormEdit, EscAfterEditsDropsThem) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {"d", "255", "123", "y", "Nobody"});
    ASSERT_TRUE(wait_field(s, field::SECURITY_LEVEL[0], padded("Nobody", 27)));
    press(s, {ESC});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(run.target_unchanged());
}

// A lower-case drive letter is stored upper case, but the field keeps it as typed.
TEST(FormEdit, ALowerCaseDriveLetterIsWrittenUpperCase) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {"c", CTRL_END, F10});  // a blank label spacing sends the form back once
    ASSERT_TRUE(check_screen_is(s, {texts::LABEL_SPACING_ERROR}));
    press(s, {" "});
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
    EXPECT_EQ(s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1), "c");
    press(s, {"7", F10});
    expect_saved(run);
    const Bytes now = run.target_now();
    EXPECT_TRUE(region_is(now, target::DRIVE.offset, {0x43}));
    EXPECT_TRUE(region_is(now, target::LABEL_SPACING.offset, {7}));
}

// Texts typed over a field's old contents are written as the field shows them.
TEST(FormEdit, TypedTextsAreWrittenPaddedWithBlanksAndANul) {
    struct Case {
        const char* name;
        int tabs;  // from the drive field to the field
        std::string typed;
        FieldPlace place;
        ByteRange stored;
        Bytes expected;
    };
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0";
    const Case cases[] = {
        {"six characters in level 0", 4, "Hacker", field::SECURITY_LEVEL[0],
         target::SECURITY_LEVEL[0], stored_text("Hacker", 28)},
        {"27 characters in level 3", 7, full, field::SECURITY_LEVEL[3], target::SECURITY_LEVEL[3],
         stored_text(full, 28)},
        {"blanked level 2", 6, "", field::SECURITY_LEVEL[2], target::SECURITY_LEVEL[2],
         stored_text("", 28)},
        {"five characters in the catalog file name", 8, "CATS5", field::CATALOG_FILENAME,
         target::CATALOG_FILENAME, stored_text("CATS5", 9)},
        // Typed as the characters they stand for; the file gets the PC's codes.
        {"characters beyond ASCII in the catalog file name",
         8,
         "\u00C7\u2588\u00E9",
         field::CATALOG_FILENAME,
         target::CATALOG_FILENAME,
         {0x80, 0xDB, 0x82, ' ', ' ', ' ', ' ', ' ', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        for (int i = 0; i < c.tabs; ++i) press(s, {TAB});
        ASSERT_TRUE(s.wait_for_cursor(c.place.at));
        press(s, {CTRL_END, c.typed});
        ASSERT_TRUE(wait_field(s, c.place, padded(c.typed, c.place.cells)));
        press(s, {F10});
        expect_saved(run);
        EXPECT_TRUE(region_is(run.target_now(), c.stored.offset, c.expected));
    }
}

// Each F10 of a case either is refused with the messages or saves; a refusal sends the next
// pass to the field in error.
struct Round {
    std::vector<Key> keys;              // typed before the F10 of this round
    std::vector<const char*> messages;  // empty: this F10 saves
    Pos back_at{0, 0};                  // where editing goes on after a refusal
    std::string auto_label_shown;       // the auto label field when the form is back
};

Round saves(std::vector<Key> keys) {
    return Round{std::move(keys), {}, {0, 0}, ""};
}
Round refused(std::vector<Key> keys, std::vector<const char*> messages, Pos back_at,
              std::string auto_label_shown) {
    return Round{std::move(keys), std::move(messages), back_at, std::move(auto_label_shown)};
}

struct Stored {
    ByteRange range;
    Bytes bytes;
};

TEST(FormEdit, TheCheckRefusesBadValuesAndSendsTheUserBackToTheFieldInError) {
    struct Case {
        const char* name;
        std::vector<std::string> demo_options;
        std::vector<Round> rounds;
        std::vector<Stored> stored;
    };
    const Key ls = TAB;  // from the drive field to the label spacing field
    const std::vector<Key> to_auto = {TAB, TAB, TAB};
    auto then = [](std::vector<Key> a, std::vector<Key> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"y is yes", {}, {saves(then(to_auto, {"y"}))}, {{target::AUTO_LABEL, {1}}}},
        {"n is no", {"--auto", "1"}, {saves(then(to_auto, {"n"}))}, {{target::AUTO_LABEL, {0}}}},
        {"another letter, then Y",
         {},
         {refused(then(to_auto, {"x"}), {texts::AUTO_LABEL_ERROR}, field::AUTO_LABEL.at, "X"),
          saves({"Y"})},
         {{target::AUTO_LABEL, {1}}}},
        {"a blank auto label, then N",
         {"--auto", "1"},
         {refused(then(to_auto, {CTRL_END}), {texts::AUTO_LABEL_ERROR}, field::AUTO_LABEL.at, " "),
          saves({"N"})},
         {{target::AUTO_LABEL, {0}}}},
        {"both wrong, then each in turn",
         {"--spacing", "0"},
         {refused(then(to_auto, {"x"}), {texts::LABEL_SPACING_ERROR, texts::AUTO_LABEL_ERROR},
                  field::AUTO_LABEL.at, "X"),
          refused({"y"}, {texts::LABEL_SPACING_ERROR}, field::LABEL_SPACING.at, "Y"), saves({"9"})},
         {{target::LABEL_SPACING, {9}}, {target::AUTO_LABEL, {1}}}},
        {"256 refused, 255 taken",
         {},
         {refused({ls, "256"}, {texts::LABEL_SPACING_ERROR}, field::LABEL_SPACING.at, "N"),
          saves({"255"})},
         {{target::LABEL_SPACING, {255}}}},
        {"000 refused, 001 taken",
         {},
         {refused({ls, "000"}, {texts::LABEL_SPACING_ERROR}, field::LABEL_SPACING.at, "N"),
          saves({"001"})},
         {{target::LABEL_SPACING, {1}}}},
        {"a lower-case y shows upper case after a refusal for the spacing",
         {},
         {refused({ls, CTRL_END, TAB, TAB, "y"}, {texts::LABEL_SPACING_ERROR},
                  field::LABEL_SPACING.at, "Y"),
          saves({"12"})},
         {{target::LABEL_SPACING, {12}}, {target::AUTO_LABEL, {1}}}},
        {"a blank lines per page is 0",
         {},
         {saves({TAB, TAB, CTRL_END})},
         {{target::LINES_PER_PAGE, {0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.demo_options = c.demo_options;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        for (size_t r = 0; r < c.rounds.size(); ++r) {
            SCOPED_TRACE("F10 number " + std::to_string(r + 1));
            const Round& round = c.rounds[r];
            press(s, round.keys);
            const int bells = s.bell_count();
            press(s, {F10});
            if (round.messages.empty()) break;
            ASSERT_TRUE(check_screen_is(s, round.messages));
            EXPECT_GT(s.bell_count(), bells);
            EXPECT_TRUE(run.target_unchanged());
            press(s, {"q"});
            ASSERT_TRUE(run.wait_form());
            ASSERT_TRUE(s.wait_for_cursor(round.back_at));
            EXPECT_TRUE(s.cursor_visible());
            EXPECT_EQ(s.text_at(field::AUTO_LABEL.at.row, field::AUTO_LABEL.at.col, 1),
                      round.auto_label_shown);
        }
        expect_saved(run);
        const Bytes now = run.target_now();
        for (const Stored& st : c.stored) EXPECT_TRUE(region_is(now, st.range.offset, st.bytes));
    }
}

// Keys that end a pass but mean nothing to the form: a tone, and editing goes on where it
// was, with nothing lost.
TEST(FormEdit, OtherEndingKeysSoundAToneAndEditingGoesOnAtTheSameCell) {
    struct Case {
        const char* name;
        Key key;
    };
    const Case cases[] = {
        {"F1", Key(function_key(1))},
        {"F9", Key(function_key(9))},
        {"Page Up", Key(VTERM_KEY_PAGEUP)},
        {"Page Down", Key(VTERM_KEY_PAGEDOWN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        press(s, {TAB, TAB, TAB, TAB, RIGHT, RIGHT, RIGHT});
        const Pos at{field::SECURITY_LEVEL[0].at.row, field::SECURITY_LEVEL[0].at.col + 3};
        ASSERT_TRUE(s.wait_for_cursor(at));
        const int bells = s.bell_count();
        press(s, {c.key});
        ASSERT_TRUE(s.wait_for([&] { return s.bell_count() > bells; }, "a tone"));
        EXPECT_TRUE(screen_is(s, form_rows(demo_texts())));
        press(s, {"Z"});
        FormTexts edited = demo_texts();
        edited.security_level[0] = "PubZic";
        ASSERT_TRUE(s.wait_for([&] { return s.screen_lines() == form_rows(edited); },
                               "the Z in place of the l"))
            << screen_is(s, form_rows(edited)).message();
        EXPECT_EQ(s.cursor(), (Pos{at.row, at.col + 1}));
        EXPECT_FALSE(s.exited());
        press(s, {ESC});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_TRUE(run.target_unchanged());
    }
}

}  // namespace
}  // namespace e2e
