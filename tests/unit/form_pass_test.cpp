// The editing pass: where it starts, which keys end it, the read-back of the
// buffers, its blocks, and screens and cursors the form was not laid out for.
#include <cstdlib>

#include "form_fixture.h"

namespace formtest {
namespace {

using support::Cursor;
using support::cursor;

class PassTest : public SettingsFormTest {};

TEST_F(PassTest, StartsOnTheCursorsCellOrTheNextEditableOne) {
    const struct {
        Cursor at, start;
    } cases[] = {
        {{4, 26}, {6, 27}},  // where the copy notice leaves the cursor
        {{8, 1}, {8, 27}},
        {{12, 1}, {12, 27}},
        {{14, 40}, {14, 40}},  // on a field cell: that very cell
        {{8, 29}, {8, 29}},
        {{19, 35}, {6, 27}},  // after the last editable cell
        {{25, 80}, {6, 27}},
        {{1, 1}, {6, 27}},
        // Cursors below the screen's 25 rows: the search starts from the map's end.
        {{26, 1}, {6, 27}},
        {{200, 7}, {6, 27}},
        {{256, 256}, {6, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.at.row << "," << c.at.col);
        run(c.at.row, c.at.col, {});
        EXPECT_EQ(cursor(), c.start);
    }
}

TEST_F(PassTest, EscAndUnnamedExtendedKeysEndThePassAndAreReturned) {
    settings.set(SettingsForm::LEVEL0, "abc");
    for (KeyCode key : {console::KEY_ESC, console::KEY_F1, console::KEY_F10, console::KEY_PGUP,
                        console::KEY_PGDN, KeyCode(0x100), KeyCode(0x1FF)}) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        draw();
        console::set_cursor(14, 28);
        const std::string before = support::row_text(14);
        host.key(key).key('Z');  // must not be read
        EXPECT_EQ(form::edit_form(settings.form.head()), key);
        EXPECT_EQ(host.pending(), 1u);
        EXPECT_EQ(support::row_text(14), before);
        EXPECT_EQ(cursor(), (Cursor{14, 28}));
        host = support::ScriptedHost();
        pc::machine().reset(&host);
    }
}

TEST_F(PassTest, ExtraExitKeysEndThePassBeforeTheirOwnAction) {
    const KeyCode extra[] = {console::KEY_TAB, KeyCode('q'), 0};
    form::state.extra_exit_keys = extra;
    EXPECT_EQ(run(14, 30, {KeyCode('a'), console::KEY_TAB}, false), console::KEY_TAB);
    EXPECT_EQ(cursor(), (Cursor{14, 31}));  // moved by the 'a' only
    EXPECT_EQ(run(14, 30, {KeyCode('q')}, false), KeyCode('q'));
    EXPECT_EQ(field_text(SettingsForm::LEVEL0).substr(3, 2), "a ");  // no q entered
    const KeyCode none[] = {0};
    form::state.extra_exit_keys = none;
    EXPECT_EQ(run(14, 30, {console::KEY_TAB}), console::KEY_F1);
    EXPECT_EQ(cursor(), (Cursor{15, 27}));
}

TEST_F(PassTest, EveryItemWithABufferIsReadBackPaddedWithBlanks) {
    Form f;
    f.background(0x00)
        .field(form::KIND_DIGITS, pos(8, 27), 3, "5")
        .add(form::KIND_READ_ONLY, pos(3, 1), 0x07, 4, "ro", true)
        .add(form::KIND_LABEL, pos(4, 1), 0x07, 5, "label", true);
    // Junk behind the NUL that the read-back must replace.
    f.item(1).buffer[2] = 'Z';
    f.item(1).buffer[3] = 'Z';
    form::draw_form(f.head());
    console::set_cursor(8, 27);
    host.keys({console::KEY_RIGHT, KeyCode('7'), console::KEY_ESC});
    EXPECT_EQ(form::edit_form(f.head()), console::KEY_ESC);
    EXPECT_EQ(std::string(f.raw_buffer(1).data(), 4), std::string("57 \0", 4));
    EXPECT_EQ(f.buffer(2), "ro  ");
    EXPECT_EQ(f.buffer(3), "label");
    EXPECT_EQ(form::state.screen_map, nullptr);
    EXPECT_EQ(form::state.scratch_line, nullptr);
    EXPECT_EQ(form::state.map_columns, 80);
}

TEST_F(PassTest, ReadOnlyItemsStayOutOfTheMapAndLabelsCoverFields) {
    Form f;
    f.background(0x00)
        .field(form::KIND_ANY, pos(2, 1), 6, "")
        .add(form::KIND_READ_ONLY, pos(2, 1), 0x07, 2, "", false)   // cells stay editable
        .label(pos(2, 5), 0x07, "L")                                // cell 5 is protected
        .add(form::KIND_READ_ONLY, pos(3, 1), 0x07, 3, "", false);  // not editable at all
    form::draw_form(f.head());
    console::set_cursor(2, 1);
    host.keys({console::KEY_RIGHT, console::KEY_RIGHT, console::KEY_RIGHT, console::KEY_RIGHT,
               console::KEY_RIGHT, console::KEY_ESC});
    form::edit_form(f.head());
    EXPECT_EQ(cursor(), (Cursor{2, 1}));  // through 2, 3, 4 and 6, then round to 1
}

TEST_F(PassTest, FormWithoutEditableCellsStillRunsAndReadsBack) {
    Form f;
    f.background(0x00).add(form::KIND_LABEL, pos(5, 5), 0x0F, 3, "abc", true);
    form::draw_form(f.head());
    console::set_cursor(9, 9);
    host.keys({console::KEY_RIGHT, console::KEY_TAB, console::KEY_F1});
    EXPECT_EQ(form::edit_form(f.head()), console::KEY_F1);
    EXPECT_EQ(cursor(), (Cursor{9, 9}));
    EXPECT_EQ(f.buffer(1), "abc");
}

TEST_F(PassTest, FieldOfAKindWithoutAClassIsReachedButNeverFilled) {
    for (uint8_t kind : {uint8_t(8), uint8_t(40), uint8_t(63)}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        Form f;
        f.background(0x00)
            .field(form::KIND_ANY, pos(2, 1), 2, "ab")
            .field(kind, pos(4, 1), 3, "xyz");
        form::draw_form(f.head());
        console::set_cursor(2, 2);
        host.keys({console::KEY_TAB, KeyCode('a'), KeyCode('1'), console::KEY_ESC});
        form::edit_form(f.head());
        EXPECT_EQ(cursor(), (Cursor{4, 1}));
        EXPECT_EQ(f.buffer(2), "xyz");
        EXPECT_EQ(support::trimmed(status_text()), "");
        EXPECT_EQ(host.clicks(), 2);
        host.sounds.clear();
    }
}

TEST_F(PassTest, StartResetsTheStatusLineState) {
    // A message left showing before the pass is dropped, not restored, and
    // every lock that is on is drawn again because the lock state starts at 0.
    console::put_attr_text(25, 1, 0x07, "old row");
    form::state.lock_state = 0xF0;
    form::show_status_message("old message");
    pc::machine().set_locks(pc::SHIFT_CAPS);
    draw();
    console::set_cursor(6, 27);
    host.key(console::KEY_F1);
    form::edit_form(settings.form.head());
    EXPECT_EQ(support::row_text(25), std::string(72, ' ') + "CL" + std::string(6, ' '));
}

void* failing_calloc(size_t, size_t) {
    return nullptr;
}
int calls_left = 0;
void* calloc_then_fail(size_t n, size_t size) {
    return calls_left-- > 0 ? std::calloc(n, size) : nullptr;
}

TEST_F(PassTest, FailedAllocationWritesAllocAndEndsWithStatus7) {
    for (int succeed : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "allocations that succeed first: " << succeed);
        pc::machine().reset(&host);
        calls_left = succeed;
        form::state.block_allocator = succeed ? calloc_then_fail : failing_calloc;
        draw();
        try {
            form::edit_form(settings.form.head());
            ADD_FAILURE() << "the pass went on";
        } catch (const support::ProgramExit& e) {
            EXPECT_EQ(e.status, 7);
        }
        EXPECT_EQ(pc::machine().transcript(), "ALLOC");
        EXPECT_EQ(form::state.screen_map, nullptr);
        EXPECT_EQ(form::state.scratch_line, nullptr);
    }
}

TEST_F(PassTest, HostEndingThePassMidwayLeavesNoBlocksBehind) {
    draw();
    host.keys({KeyCode('a')});
    EXPECT_THROW(form::edit_form(settings.form.head()), support::ScriptExhausted);
    EXPECT_EQ(form::state.screen_map, nullptr);
    EXPECT_EQ(form::state.scratch_line, nullptr);
}

// What code before the reset set does not reach the passes after it: not a list
// of exit keys, a failing allocator or a saved message.
TEST_F(PassTest, AfterTheResetPassesRunAsAtProgramStart) {
    static const KeyCode tab_ends[] = {console::KEY_TAB, 0};
    form::state.extra_exit_keys = tab_ends;
    form::state.block_allocator = [](size_t, size_t) -> void* { return nullptr; };
    form::show_status_message("stale");
    form::reset_engine_state();
    EXPECT_EQ(form::state.status_saved, 0);

    Form none;
    none.background(0x00).label(pos(5, 5), 0x0F, "abc");
    form::draw_form(none.head());
    console::set_cursor(9, 9);
    std::string status;
    host.key(console::KEY_DEL)
        .then([&](pc::Machine&) { status = status_text(); })
        .key(console::KEY_F1);
    EXPECT_EQ(form::edit_form(none.head()), console::KEY_F1);
    EXPECT_EQ(support::trimmed(status), "Protected Position");

    EXPECT_EQ(run(6, 27, {console::KEY_TAB}), console::KEY_F1);
    EXPECT_EQ(cursor(), (Cursor{8, 27}));
}

}  // namespace
}  // namespace formtest
