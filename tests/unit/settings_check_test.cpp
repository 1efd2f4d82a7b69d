// The settings check: conversions, tests, messages, sound, prompt and cursor.
#include "settings_fixture.h"

using namespace settings_test;
using settings::target_settings;

namespace {

// Compared with the row as row() gives it, leading blanks kept, so a message has to start in
// column 1.
const char* const SPACING_MESSAGE = "The label spacing value must be between 1 and 255";
const char* const AUTO_MESSAGE = "You must enter a Y or N for the auto label option";
const char* const PROMPT = "Press any key to continue";

// Remembers what the screen showed whenever a note started.
class ToneWatchingHost : public support::ScriptedHost {
public:
    // A copy, because the check goes on to write the prompt after the tone and the screen no
    // longer shows what it did then.
    struct Moment {
        std::vector<std::string> rows;  // rows 1 to 4
        bool cursor_hidden;
    };
    // One entry for each tone started. Neither a machine reset nor clearing the sounds empties it,
    // so a test that runs several checks would find the entries of all of them.
    std::vector<Moment> at_tones;

    // The event still goes on to ScriptedHost, whose record of sounds the tests read as well.
    void speaker(const pc::Machine& m, const pc::SpeakerEvent& e) override {
        if (e.kind == pc::SpeakerEvent::TONE_ON) {
            Moment moment{{}, m.cursor_hidden()};
            // Screen rows count from 1 and the vector from 0, so the prompt's row 3 is rows[2].
            for (int r = 1; r <= 4; ++r) moment.rows.push_back(row(r));
            at_tones.push_back(moment);
        }
        ScriptedHost::speaker(m, e);
    }
};

// Calls the check directly on field texts put in place by hand, without going through the form's
// editing.
class SettingsCheckTest : public SettingsFixture<ToneWatchingHost> {
protected:
    // The field texts as an editing pass leaves them, all acceptable.
    void SetUp() override {
        // First, because it resets the machine and the program state, and the values below must
        // come after that.
        SettingsFixture::SetUp();
        set_texts("C", "  5", " 66", "Y");
        // Values that no accepted text below gives, to see what was set.
        target_settings.cataloging_drive = 0xAA;
        // 99 would be a valid spacing, so it only works as a marker while no case enters it.
        target_settings.label_spacing = 99;
        target_settings.auto_label = 0xAA;
        target_settings.lines_per_page = 1234;
    }
    // Each copy is bounded by its own buffer, so a text too long for its field is cut and still
    // ends in a NUL.
    static void set_texts(const char* drive, const char* spacing, const char* lines,
                          const char* auto_label) {
        std::snprintf(settings::drive_text, sizeof settings::drive_text, "%s", drive);
        std::snprintf(settings::label_spacing_text, sizeof settings::label_spacing_text, "%s",
                      spacing);
        std::snprintf(settings::lines_per_page_text, sizeof settings::lines_per_page_text, "%s",
                      lines);
        std::snprintf(settings::auto_label_text, sizeof settings::auto_label_text, "%s",
                      auto_label);
    }
    // A check that must refuse: it waits for one key.
    int16_t refused_check() {
        // Queued before the call, since the check does not return until it has read a key. An
        // empty queue afterwards shows that it did wait.
        host.key(' ');
        const int16_t result = settings::check_settings();
        EXPECT_EQ(host.pending(), 0u) << "the key was not awaited";
        return result;
    }
    // A machine reset leaves the shape at 6 to 7, so finding 7 to 7 shows that the check set it.
    void expect_cursor_shown() {
        EXPECT_FALSE(pc::machine().cursor_hidden());
        EXPECT_EQ(pc::machine().cursor_start(), 0x07);
        EXPECT_EQ(pc::machine().cursor_end(), 0x07);
    }
    void expect_blank_from(int first_row) {
        for (int r = first_row; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
    }
};

TEST_F(SettingsCheckTest, LabelSpacingAcceptsOneTo255) {
    // Leading blanks are skipped and the number ends at the next blank, so "1 5" gives 1. Cut to a
    // byte, 256 would be 0 but 999 would be 231, a valid spacing: the range has to be tested on
    // the whole number.
    struct Case {
        const char* text;
        int value;  // 0: refused
    } cases[] = {
        {"  1", 1}, {"255", 255}, {"  0", 0},  {"256", 0}, {"999", 0},
        {"   ", 0}, {"1 5", 1},   {" 12", 12}, {"005", 5},
    };
    for (const Case& c : cases) {
        pc::machine().reset(&host);
        // The sounds belong to the host and outlive the machine's reset. Uncleared, the tone count
        // would include earlier cases.
        host.sounds.clear();
        target_settings.label_spacing = 99;
        set_texts("C", c.text, " 66", "Y");
        SCOPED_TRACE(std::string("spacing \"") + c.text + "\"");

        if (c.value) {
            EXPECT_EQ(settings::check_settings(), 0);
            EXPECT_EQ(target_settings.label_spacing, c.value);
            EXPECT_EQ(host.tones(), 0);
            expect_blank_from(1);
        } else {
            EXPECT_EQ(refused_check(), 1);
            EXPECT_EQ(target_settings.label_spacing, 99) << "a refused value is not taken";
            EXPECT_EQ(row(1), SPACING_MESSAGE);
            EXPECT_EQ(row(2), "");
            // The prompt stands two rows below the last message, with a blank row between: row 3
            // after one message, 4 after two, 5 after three.
            EXPECT_EQ(row(3), PROMPT);
            expect_blank_from(4);
            // Row 8 is where the form has the spacing field, so editing resumes at the value to
            // correct.
            EXPECT_EQ(support::cursor(), (support::Cursor{8, 1}));
            EXPECT_EQ(host.tones(), 1);
            // ASSERT stops at the first wrong column instead of reporting up to 80 failures.
            for (int col = 1; col <= 80; ++col) ASSERT_EQ(support::attr_at(1, col), 0x07) << col;
        }
        EXPECT_EQ(std::string(settings::label_spacing_text), c.text) << "the text stays";
        expect_cursor_shown();
    }
}

TEST_F(SettingsCheckTest, AutoLabelAcceptsYAndNInEitherCase) {
    struct Case {
        const char* text;
        // 0 cannot mean refused here, as it is the value that N stores.
        int value;  // -1: refused
        // The field itself is put in upper case, even when the letter is then refused: "x" is left
        // as "X".
        const char* text_after;
    } cases[] = {
        {"Y", 1, "Y"},  {"y", 1, "Y"},  {"N", 0, "N"},        {"n", 0, "N"},
        {"x", -1, "X"}, {" ", -1, " "}, {"\xF9", -1, "\xF9"},  // no letter outside a to z
    };
    for (const Case& c : cases) {
        pc::machine().reset(&host);
        host.sounds.clear();
        target_settings.auto_label = 0xAA;
        set_texts("C", "  5", " 66", c.text);
        SCOPED_TRACE(std::string("auto label \"") + c.text + "\"");

        if (c.value >= 0) {
            EXPECT_EQ(settings::check_settings(), 0);
            EXPECT_EQ(target_settings.auto_label, c.value);
        } else {
            EXPECT_EQ(refused_check(), 1);
            EXPECT_EQ(target_settings.auto_label, 0xAA);
            EXPECT_EQ(row(1), AUTO_MESSAGE);
            EXPECT_EQ(row(2), "");
            EXPECT_EQ(row(3), PROMPT);
            EXPECT_EQ(support::cursor(), (support::Cursor{12, 1}));
        }
        EXPECT_EQ(std::string(settings::auto_label_text), c.text_after);
    }
}

// Nothing typed as a drive is refused, not even a blank. Unlike the auto label, only the stored
// value changes case.
TEST_F(SettingsCheckTest, DriveValueIsUpperCaseAndTheTextStaysAsTyped) {
    struct Case {
        const char* text;
        // Unsigned, because 0xE0 in a signed char would be -32 and never equal 224.
        uint8_t value;
    } cases[] = {{"c", 0x43}, {"C", 0x43}, {"z", 'Z'}, {" ", 0x20}, {"\xE0", 0xE0}};
    for (const Case& c : cases) {
        pc::machine().reset(&host);
        set_texts(c.text, "  5", " 66", "Y");
        EXPECT_EQ(settings::check_settings(), 0) << c.text;
        EXPECT_EQ(target_settings.cataloging_drive, c.value) << c.text;
        EXPECT_EQ(std::string(settings::drive_text), c.text);
    }
}

// There is no range here: zero, a blank field and a negative number are all taken.
TEST_F(SettingsCheckTest, LinesPerPageIsTheFieldsNumberOrTheStoredValueBehindThePlaceholder) {
    struct Case {
        const char* text;
        int16_t value;
    } cases[] = {
        {"  0", 0},  {"   ", 0},    {" -5", -5}, {"999", 999},
        {" 66", 66}, {"***", 1234},  // the placeholder untouched: the stored value stands
    };
    for (const Case& c : cases) {
        pc::machine().reset(&host);
        // Set again for each case, since an accepted number replaces it and the placeholder case
        // needs 1234 to find.
        target_settings.lines_per_page = 1234;
        set_texts("C", "  5", c.text, "Y");
        EXPECT_EQ(settings::check_settings(), 0) << c.text;
        EXPECT_EQ(target_settings.lines_per_page, c.value) << c.text;
    }
}

TEST_F(SettingsCheckTest, APlaceholderPartlyTypedOverIsRefusedAndTheStoredValueKept) {
    const char* const LINES_MESSAGE =
        "The lines per page value must be a number, or *** to keep it";
    // One star among other characters is enough to refuse, wherever it stands. "12*" must not pass
    // as 12.
    for (const char* text : {"**5", "*5 ", "12*", "1**", "* *", "  *"}) {
        pc::machine().reset(&host);
        target_settings.lines_per_page = 1234;
        set_texts("C", "  5", text, "Y");
        EXPECT_EQ(refused_check(), 1) << text;
        EXPECT_EQ(row(1), LINES_MESSAGE) << text;
        EXPECT_EQ(row(3), PROMPT) << text;
        EXPECT_EQ(support::cursor(), (support::Cursor{10, 1})) << "on to the field";
        EXPECT_EQ(target_settings.lines_per_page, 1234) << text;
        EXPECT_EQ(std::string(settings::lines_per_page_text), text) << "the field as it was";
    }
    // With the other two refused as well: each message on its row, in order.
    pc::machine().reset(&host);
    // The messages do not follow the form from top to bottom: the lines field is on row 10, above
    // the auto label on row 12, yet its message comes last.
    set_texts("C", "  0", "**5", "x");
    EXPECT_EQ(refused_check(), 1);
    EXPECT_EQ(row(1), SPACING_MESSAGE);
    EXPECT_EQ(row(2), AUTO_MESSAGE);
    EXPECT_EQ(row(3), LINES_MESSAGE);
    EXPECT_EQ(row(5), PROMPT);
}

TEST_F(SettingsCheckTest, BothWrongGiveTwoMessagesAndSendTheCursorToAutoLabel) {
    set_texts("C", "300", " 66", "q");
    EXPECT_EQ(refused_check(), 1);
    EXPECT_EQ(row(1), SPACING_MESSAGE);
    EXPECT_EQ(row(2), AUTO_MESSAGE);
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(4), PROMPT);
    expect_blank_from(5);
    // Alone, the spacing would send the cursor to row 8; with both wrong, the auto label's row 12
    // wins.
    EXPECT_EQ(support::cursor(), (support::Cursor{12, 1}));
    // One tone for the check, not one for each message.
    EXPECT_EQ(host.tones(), 1);
}

TEST_F(SettingsCheckTest, ToneComesBetweenTheMessagesAndThePromptWithTheCursorHidden) {
    set_texts("C", "256", " 66", "Y");
    // Without this flag the test could pass with the expectations inside the step never run.
    bool waited = false;
    // Queued ahead of the key that refused_check adds, so it sees the screen while the check is
    // still waiting.
    host.then([&](pc::Machine& m) {
        waited = true;
        EXPECT_TRUE(m.cursor_hidden()) << "hidden until after the key";
        EXPECT_EQ(host.tones(), 1) << "the tone sounds before the key wait";
        EXPECT_EQ(row(3), PROMPT);
    });

    EXPECT_EQ(refused_check(), 1);

    EXPECT_TRUE(waited);
    // ASSERT, because at_tones[0] below must not be read from an empty vector.
    ASSERT_EQ(host.at_tones.size(), 1u);
    const ToneWatchingHost::Moment& at = host.at_tones[0];
    EXPECT_EQ(at.rows[0], SPACING_MESSAGE);
    EXPECT_EQ(at.rows[2], "") << "the prompt comes after the tone";
    EXPECT_TRUE(at.cursor_hidden);
    expect_cursor_shown();
}

TEST_F(SettingsCheckTest, ClearsTheScreenWhateverTheOutcome) {
    for (bool refused : {false, true}) {
        pc::machine().reset(&host);
        // Every row gets text in another attribute, so a row the check fails to clear shows up by
        // its text.
        for (int r = 1; r <= 25; ++r) console::put_attr_text(int16_t(r), 1, 0x70, "leftover");
        set_texts("C", refused ? "  0" : "  5", " 66", "Y");
        if (refused) {
            EXPECT_EQ(refused_check(), 1);
            expect_blank_from(4);
            EXPECT_EQ(row(2), "");
        } else {
            EXPECT_EQ(settings::check_settings(), 0);
            expect_blank_from(1);
        }
        // The attribute has to be cleared along with the text: 0x70 left here would show as a bar
        // on an otherwise blank row.
        EXPECT_EQ(support::attr_at(25, 1), 0x07);
    }
}

}  // namespace
