// The real program's start in a terminal: the copy notice, the way on to the form, and the
// end when there is no target file to work on.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/program.h"

namespace e2e {
namespace {

// A key at the notice, either as raw bytes or as the emulator encodes it.
struct NoticeKey {
    const char* name;
    std::string bytes;
    VTermKey key = VTERM_KEY_NONE;
};

void press(Session& s, const NoticeKey& k) {
    if (k.key != VTERM_KEY_NONE) {
        s.key(k.key);
    } else {
        s.send(k.bytes);
    }
}

// The notice's key is ignored whatever it is, Esc included.
const NoticeKey NOTICE_KEYS[] = {
    {"space", " "},
    {"letter", "q"},
    {"Enter", "", VTERM_KEY_ENTER},
    {"Esc", "", VTERM_KEY_ESCAPE},
    {"F10", "", function_key(10)},
};

// First of three consecutive rows that read the not-found message, or 0.
int not_found_row(const Session& s) {
    for (int r = 1; r + 2 <= s.rows(); ++r) {
        if (s.row_text(r) == texts::NOT_FOUND[0] && s.row_text(r + 1) == texts::NOT_FOUND[1] &&
            s.row_text(r + 2) == texts::NOT_FOUND[2]) {
            return r;
        }
    }
    return 0;
}

TEST(ProgramStart, CopyNoticeStandsOnRowsOneTwoAndFour) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(run.wait_notice());
    EXPECT_EQ(s.row_text(1), texts::NOTICE_1);
    EXPECT_EQ(s.row_text(2), texts::NOTICE_2);
    EXPECT_EQ(s.row_text(3), "");
    EXPECT_EQ(s.row_text(4), texts::NOTICE_PROMPT);
    for (int r = 5; r <= 25; ++r) EXPECT_EQ(s.row_text(r), "") << "row " << r;
    EXPECT_EQ(s.cursor(), (Pos{4, 26}));
    EXPECT_TRUE(s.cursor_visible());
    // Nothing has been read yet that could end the program: it waits for the key.
    EXPECT_FALSE(s.exited());
}

TEST(ProgramStart, AnyKeyAtTheNoticeLeadsOnAndEscLeavesTheFileAlone) {
    for (const NoticeKey& k : NOTICE_KEYS) {
        SCOPED_TRACE(k.name);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(run.wait_notice());
        press(s, k);
        const int title_len = static_cast<int>(std::string(texts::FORM_TITLE).size());
        ASSERT_TRUE(s.wait_for(
            [&] {
                return s.exited() ||
                       s.text_at(1, texts::FORM_TITLE_COL, title_len) == texts::FORM_TITLE;
            },
            "the form or the end of the program"));
        if (!s.exited()) s.key(VTERM_KEY_ESCAPE);
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_TRUE(run.target_unchanged());
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor_visible());
    }
}

TEST(ProgramStart, WithoutAReadableTargetFileTheProgramReportsAndEndsWithStatusOne) {
    struct Case {
        const char* name;
        bool with_target;
        mode_t mode;
        NoticeKey key;
    };
    const Case cases[] = {
        {"no bvq.exe, space", false, 0644, NOTICE_KEYS[0]},
        {"no bvq.exe, Esc", false, 0644, NOTICE_KEYS[3]},
        {"no bvq.exe, F10", false, 0644, NOTICE_KEYS[4]},
        {"unreadable bvq.exe", true, 0000, NOTICE_KEYS[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.with_target = c.with_target;
        o.target_mode = c.mode;
        o.session.unprivileged = true;  // so that mode 0000 keeps root out as well
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.wait_notice());
        press(s, c.key);
        EXPECT_EQ(s.wait_exit(), 1) << s.dump();
        EXPECT_FALSE(s.altscreen());
        EXPECT_NE(not_found_row(s), 0) << s.dump();
        EXPECT_GE(s.bell_count(), 1);
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_FALSE(s.find_text(texts::FORM_TITLE));
        if (c.with_target) {
            EXPECT_TRUE(run.target_unchanged());
        } else {
            EXPECT_FALSE(std::filesystem::exists(run.target_path()));
        }
    }
}

}  // namespace
}  // namespace e2e
