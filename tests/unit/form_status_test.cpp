// The status line: messages over a saved row 25, and the lock indicators
// that follow the keyboard while a key is awaited.
#include "form_fixture.h"

namespace formtest {
namespace {

using namespace console;

// Calls the status line functions directly, with no form drawn and no editing pass running.
class StatusTest : public FormTest {
protected:
    // Row 25 marked so that a test sees every cell that changed.
    void mark_row25() {
        std::string s;
        // The letters repeat only after 26 columns, so a blanked, shifted or overwritten cell
        // shows up in the text. The attribute 0x4E differs from the 0x07 of the indicators and the
        // 0x0C of the messages, so a changed colour shows up too.
        for (int c = 0; c < screen_columns(); ++c) s.push_back(char('A' + c % 26));
        put_attr_text(25, 1, 0x4E, s.c_str());
    }
};

TEST_F(StatusTest, IndicatorsAreDrawnAndBlankedAtTheirColumns) {
    // Columns are counted from the right because the screen may be 80 or 40 wide. INSERT starts at
    // 80 - 14 = 66 on the wide screen and at 40 - 14 = 26 on the narrow one; SL takes the last two
    // columns on both.
    const struct {
        uint8_t bit;
        const char* text;
        int back;  // first column, counted back from the last
    } indicators[] = {{0x80, "INSERT", 14}, {0x40, "CL", 7}, {0x20, "NL", 4}, {0x10, "SL", 1}};
    for (uint8_t mode : {uint8_t(3), uint8_t(1), uint8_t(7)}) {
        for (const auto& ind : indicators) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " " << ind.text);
            pc::machine().reset(&host);
            form::reset_engine_state();
            pc::machine().set_video_mode(mode);
            const int columns = screen_columns();
            const int first = columns - ind.back, width = int(std::strlen(ind.text));
            mark_row25();
            // Only the indicator's own cells are edited in the expected copies, so comparing whole
            // rows also catches a write to any other column.
            const std::string text = support::row_text(25), attrs = support::row_attrs(25);
            std::string want_text = text, want_attrs = attrs;

            // On: the Insert state follows the Ins key, the others the host's locks.
            if (ind.bit == pc::SHIFT_INSERT) {
                // Ins is handed back like any other key. The row is looked at only after the wait
                // for 'a' below, so it does not matter which of the two waits draws the word.
                host.key(KEY_INS);
                EXPECT_EQ(form::wait_key_with_indicators(), KEY_INS);
            } else {
                pc::machine().set_locks(ind.bit);
            }
            host.key('a');
            EXPECT_EQ(form::wait_key_with_indicators(), KeyCode('a'));
            // String offsets start at 0 and columns at 1: INSERT at column 66 replaces offsets 65
            // to 70.
            want_text.replace(size_t(first - 1), size_t(width), ind.text);
            want_attrs.replace(size_t(first - 1), size_t(width), size_t(width), '\x07');
            EXPECT_EQ(support::row_text(25), want_text);
            EXPECT_EQ(support::row_attrs(25), want_attrs);
            EXPECT_EQ(form::state.lock_state, ind.bit);

            if (ind.bit == pc::SHIFT_INSERT) {
                host.key(KEY_INS);
                EXPECT_EQ(form::wait_key_with_indicators(), KEY_INS);
            } else {
                pc::machine().set_locks(0);
            }
            host.key('b');
            EXPECT_EQ(form::wait_key_with_indicators(), KeyCode('b'));
            // Switching off writes blanks, not the letters that stood there before, and the cells
            // keep attribute 0x07; want_attrs therefore stays as it was.
            want_text.replace(size_t(first - 1), size_t(width), size_t(width), ' ');
            EXPECT_EQ(support::row_text(25), want_text);
            EXPECT_EQ(support::row_attrs(25), want_attrs);
            EXPECT_EQ(form::state.lock_state, 0);
            EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
        }
    }
}

TEST_F(StatusTest, LocksChangingWhileWaitingAreFollowedWithoutAKey) {
    host.locks(pc::SHIFT_NUM)
        .then([](pc::Machine&) {
            EXPECT_EQ(cells(25, 76, 2), "NL");
            EXPECT_EQ(support::attr_at(25, 76), 0x07);
        })
        .locks(pc::SHIFT_NUM | pc::SHIFT_CAPS)
        .then([](pc::Machine&) { EXPECT_EQ(support::row_text(25).substr(72, 5), "CL NL"); })
        .locks(0)
        .then([](pc::Machine&) { EXPECT_EQ(support::trimmed(support::row_text(25)), ""); })
        .key(KEY_F10);
    // The checks above run inside this single call, each after the lock change before it. F10
    // comes last in the script, so the row has to follow the locks before any key arrives.
    EXPECT_EQ(form::wait_key_with_indicators(), KEY_F10);
    EXPECT_EQ(host.pending(), 0u);
}

TEST_F(StatusTest, KeysAreReturnedAsTheirKeyCodes) {
    // 0xFF is the highest code that fits one byte. It must come back as 0x00FF, neither
    // sign-extended nor taken for an extended key, whose codes start at 0x100.
    for (KeyCode key : {KEY_F10, KEY_SHIFT_TAB, KEY_ENTER, KEY_BACKSPACE, KeyCode(0xFF), KEY_ESC}) {
        host.key(key);
        EXPECT_EQ(form::wait_key_with_indicators(), key);
    }
}

TEST_F(StatusTest, AMessageCoversTheRowUntilItIsRestored) {
    for (uint8_t mode : {uint8_t(3), uint8_t(1)}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        pc::machine().reset(&host);
        host.sounds.clear();
        form::reset_engine_state();
        pc::machine().set_video_mode(mode);
        mark_row25();
        const std::string text = support::row_text(25), attrs = support::row_attrs(25);
        // Set by hand with no NL on the row, to see that the message saves this value together
        // with the row's cells.
        form::state.lock_state = 0x20;

        form::show_status_message("Hex only field.");
        EXPECT_EQ(host.clicks(), 1);
        // The message is 15 characters long and is not padded: from column 16 on, the row keeps
        // its text and colours.
        EXPECT_EQ(support::row_text(25), "Hex only field." + text.substr(15));
        EXPECT_EQ(support::row_attrs(25), std::string(15, '\x0C') + attrs.substr(15));
        EXPECT_EQ(form::state.status_saved, 1);
        EXPECT_EQ(form::state.saved_lock_state, 0x20);

        // Both the row and the lock state change while the message is up. The restore must discard
        // both changes, because the saved state describes the indicators in the saved row, not
        // those drawn since.
        put_attr_text(25, 10, 0x07, "changed meanwhile");
        form::state.lock_state = 0x30;
        form::restore_status_line();
        EXPECT_EQ(support::row_text(25), text);
        EXPECT_EQ(support::row_attrs(25), attrs);
        EXPECT_EQ(form::state.lock_state, 0x20);
        EXPECT_EQ(form::state.status_saved, 0);
        EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
    }
}

// Through an editing pass: the next key removes the message before it is
// acted on, and a second refusal shows its message on the restored row.
class StatusPassTest : public SettingsFormTest {};

TEST_F(StatusPassTest, EachRefusalShowsItsOwnMessageOnTheRestoredRow) {
    // Three digits fill the field, so with Insert on the 4 has no room and is refused.
    settings.set(SettingsForm::SPACING, "123");
    host.keys({KEY_INS, KeyCode('4')})
        .then([](pc::Machine&) {
            EXPECT_EQ(support::trimmed(support::row_text(25)).substr(0, 18), "No room for insert");
        })
        .key(KeyCode('x'))
        .then([&](pc::Machine&) {
            // 17 characters over the restored row: the 18th of the first message is gone.
            EXPECT_EQ(support::row_text(25).substr(0, 18), "Digit only field. ");
            EXPECT_EQ(host.clicks(), 2);
        });
    EXPECT_EQ(run(8, 27, {KEY_F10}, false), KEY_F10);
    // F10 removes the second message before it ends the pass. What remains is the INSERT switched
    // on by the first key, at column 66 after 65 blanks.
    EXPECT_EQ(status_text(), std::string(65, ' ') + "INSERT" + std::string(9, ' '));
    EXPECT_EQ(form::state.status_saved, 0);
    EXPECT_EQ(field_text(SettingsForm::SPACING), "123");
}

TEST_F(StatusPassTest, IndicatorsDrawnUnderAMessageAreRedrawnAfterTheRestore) {
    settings.set(SettingsForm::SPACING, "12");
    host.key(KeyCode('x'))
        .locks(pc::SHIFT_SCROLL)
        .then([](pc::Machine&) {
            EXPECT_EQ(cells(25, 1, 17), "Digit only field.");
            EXPECT_EQ(cells(25, 79, 2), "SL");
            EXPECT_EQ(form::state.lock_state, pc::SHIFT_SCROLL);
            // The row was saved before Scroll Lock came on, so the saved copy has neither the SL
            // nor its bit.
            EXPECT_EQ(form::state.saved_lock_state, 0);
        })
        .key(KEY_RIGHT)
        .then([](pc::Machine&) {
            // The row came back without SL; the following wait drew it again.
            EXPECT_EQ(support::trimmed(support::row_text(25)), std::string(78, ' ') + "SL");
            // The restore put the lock state back to 0 along with the row, so the next wait found
            // the Scroll bit changed and drew SL. Had the bit stayed set, nothing would have
            // looked changed and SL would be missing.
            EXPECT_EQ(form::state.lock_state, pc::SHIFT_SCROLL);
        });
    run(8, 28, {});
    // The key that removes the message still does its own work: Right moves from column 28 to 29.
    EXPECT_EQ(support::cursor(), (support::Cursor{8, 29}));
}

TEST_F(StatusPassTest, CapsLockOnAtTheStartIsShownBeforeTheFirstKey) {
    pc::machine().set_locks(pc::SHIFT_CAPS);
    host.then([](pc::Machine&) {
        EXPECT_EQ(support::row_text(25), std::string(72, ' ') + "CL" + std::string(6, ' '));
        // Attribute 0 everywhere else shows that only the two cells of CL were written.
        EXPECT_EQ(support::row_attrs(25),
                  std::string(72, '\0') + "\x07\x07" + std::string(6, '\0'));
    });
    run(6, 27, {});
}

TEST_F(StatusPassTest, WithEveryLockOffRowTwentyFiveIsLeftAlone) {
    host.then([](pc::Machine&) {
        EXPECT_EQ(support::row_text(25), std::string(80, ' '));
        // The attributes are compared as well because blanks written with 0x07 would look the same
        // in the text.
        EXPECT_EQ(support::row_attrs(25), std::string(80, '\0'));
    });
    run(6, 27, {KEY_RIGHT, KEY_TAB});
    EXPECT_EQ(support::row_attrs(25), std::string(80, '\0'));
}

TEST_F(StatusPassTest, InsChangesNothingButTheIndicator) {
    draw();
    std::vector<std::string> rows;
    // Row 25 is left out, since the indicator is expected to change it.
    for (int r = 1; r <= 24; ++r) rows.push_back(support::row_text(r));
    console::set_cursor(14, 30);
    // An odd number of presses ends with Insert on, so the word must be showing after the third.
    host.keys({KEY_INS, KEY_INS, KEY_INS}).then([](pc::Machine&) {
        EXPECT_EQ(cells(25, 66, 6), "INSERT");
    });
    host.key(KEY_F1);
    form::edit_form(settings.form.head());
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(support::row_text(r), rows[size_t(r - 1)]);
    EXPECT_EQ(support::cursor(), (support::Cursor{14, 30}));
}

}  // namespace
}  // namespace formtest
