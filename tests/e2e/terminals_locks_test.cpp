// Caps Lock and Num Lock indicators from the kitty keyboard protocol's key reports, under every
// TERM: shown only once the terminal has answered the host's query; its flags popped at the end.
#include <vterm.h>

#include <string>

#include "e2e/program.h"

namespace e2e {
namespace {

const std::string QUERY = "\x1b[?u";      // the host asks for the protocol's flags
const std::string ANSWER = "\x1b[?0u";    // a terminal that has it: no flags in force yet
const std::string POP = "\x1b[<u";        // the host's flags taken back
const std::string PUSH_START = "\x1b[>";  // then the flags, then u

// Reports as the protocol sends them: CSI code ; 1 + modifier bits [; text] u, with Caps
// Lock as bit 64 and Num Lock as bit 128.
const std::string SPACE_KEY = "\x1b[32u";
const std::string ESC_KEY = "\x1b[27u";
constexpr int CAPS_LOCK_KEY = 57358;
constexpr int NUM_LOCK_KEY = 57360;
constexpr int CAPS = 64;
constexpr int NUM = 128;

std::string report(int code, int bits, const std::string& text = "") {
    return "\x1b[" + std::to_string(code) + ";" + std::to_string(1 + bits) + text + "u";
}

// Where a push of keyboard flags (Esc [ > digits u) starts at or after `from`; npos if none.
size_t push_at(const std::string& out, size_t from = 0) {
    for (size_t at = out.find(PUSH_START, from); at != std::string::npos;
         at = out.find(PUSH_START, at + 1)) {
        size_t i = at + PUSH_START.size();
        while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
        if (i > at + PUSH_START.size() && i < out.size() && out[i] == 'u') return at;
    }
    return std::string::npos;
}

size_t last_push(const std::string& out) {
    size_t last = std::string::npos;
    for (size_t at = push_at(out); at != std::string::npos; at = push_at(out, at + 1)) last = at;
    return last;
}

// Row 25 with Caps Lock's CL at columns 73-74 and Num Lock's NL at 76-77 as given.
std::string status_row(bool caps, bool num) {
    std::string row = std::string(72, ' ') + (caps ? "CL" : "  ") + " " + (num ? "NL" : "");
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// How many characters other than blanks `out` ever puts on row 25 from column `first` to
// `last`, as an emulator's state reads the bytes one glyph at a time.
int glyphs_ever_drawn(const std::string& out, int first, int last) {
    struct Count {
        int first, last, n = 0;
    } count{first, last};
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    static const VTermStateCallbacks callbacks = {
        .putglyph =
            [](VTermGlyphInfo* info, VTermPos pos, void* user) {
                auto* c = static_cast<Count*>(user);
                if (pos.row == 24 && pos.col + 1 >= c->first && pos.col + 1 <= c->last &&
                    info->chars[0] != ' ')
                    ++c->n;
                return 1;
            },
        .movecursor = nullptr,
        .scrollrect = nullptr,
        .moverect = nullptr,
        .erase = nullptr,
        .initpen = nullptr,
        .setpenattr = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .setlineinfo = nullptr,
    };
    vterm_state_set_callbacks(state, &callbacks, &count);
    vterm_state_reset(state, 1);
    vterm_input_write(vt, out.data(), out.size());
    vterm_free(vt);
    return count.n;
}

class TerminalLocks : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!terminfo_describes(GetParam()))
            GTEST_SKIP() << "terminfo has no entry for " << GetParam();
    }
    RunOptions options() const {
        RunOptions o;
        o.session.term = GetParam();
        return o;
    }
};

testing::AssertionResult wait_query(Session& s) {
    return s.wait_for([&] { return s.raw().find(QUERY) != std::string::npos; },
                      "the keyboard protocol query");
}

TEST_P(TerminalLocks, ReportsWithLockBitsShowClAndNlOnceTheTerminalAnswered) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(wait_query(s));
    s.send(ANSWER);
    ASSERT_TRUE(s.wait_for([&] { return push_at(s.raw()) != std::string::npos; },
                           "the host's flags pushed"));
    ASSERT_TRUE(run.pass_notice(SPACE_KEY));
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass"));
    EXPECT_EQ(s.row_text(25), "");

    struct Step {
        const char* what;
        std::string bytes;
        bool caps, num;
        std::string drive;  // the drive field afterwards
    };
    const Step steps[] = {
        // A lock key's own press reports the locks as they were before it, as kitty sends
        // it: the indicator must change at once, not with the next key.
        {"Caps Lock pressed", "\x1b[57358u", true, false, "C"},
        {"Num Lock pressed", report(NUM_LOCK_KEY, CAPS), true, true, "C"},
        // The a key with both locks on types a capital, and the report keeps them shown.
        {"a typed", report('a', CAPS | NUM, ";65"), true, true, "A"},
        {"Caps Lock pressed again", report(CAPS_LOCK_KEY, CAPS | NUM), false, true, "A"},
        {"Num Lock pressed again", report(NUM_LOCK_KEY, NUM), false, false, "A"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        s.send(st.bytes);
        const std::string row = status_row(st.caps, st.num);
        EXPECT_TRUE(s.wait_for(
            [&] {
                return s.row_text(25) == row &&
                       s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1) == st.drive;
            },
            "row 25 reading \"" + row + "\" and the drive field \"" + st.drive + "\""));
    }
    EXPECT_EQ(s.bell_count(), 0);

    const size_t pushed = last_push(s.raw());
    s.send(ESC_KEY);
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(run.target_unchanged());
    // The terminal's keyboard is given back as it was: the flags popped after the last push.
    EXPECT_NE(s.raw().find(POP, pushed), std::string::npos) << "no pop after the push";
    EXPECT_FALSE(s.altscreen());
}

TEST_P(TerminalLocks, WithoutAnAnswerReportsNeverShowAnIndicator) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(wait_query(s));
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass"));
    s.send(report(CAPS_LOCK_KEY, CAPS));
    s.send(report(NUM_LOCK_KEY, CAPS | NUM));
    s.send("\t");  // handled after the reports: once it has moved the cursor, they were read
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::LABEL_SPACING.at; }, "the Tab"));
    EXPECT_EQ(s.row_text(25), "") << s.dump();
    const std::string out = s.raw();
    // Neither indicator was ever drawn, and the host never took the keyboard over.
    EXPECT_EQ(glyphs_ever_drawn(out, 73, 77), 0);
    EXPECT_EQ(push_at(out), std::string::npos);

    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(s.raw().find(POP), std::string::npos);
    EXPECT_TRUE(run.target_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalLocks, testing::ValuesIn(TERMINAL_TYPES),
                         [](const testing::TestParamInfo<std::string>& p) {
                             return term_test_name(p.param);
                         });

}  // namespace
}  // namespace e2e
