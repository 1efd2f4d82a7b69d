// The terminal's answers to the questions the program asks at the start (the kitty
// protocol's flags, urxvt's cursor colour, the device attributes): taken in however they
// arrive, in pieces, late or never, and never typed as keys.
#include <chrono>
#include <string>
#include <thread>

#include "e2e/program.h"

namespace e2e {
namespace {

const std::string COLOUR_QUERY = "\x1b]12;?\x1b\\";
const std::string ATTRIBUTES_QUERY = "\x1b[0c";
const std::string URXVT_ATTRIBUTES = "\x1b[?1;2c";

// The pause between the pieces: longer than the Esc delay, shorter than the wait.
constexpr Millis PAUSE{300};

void pause(Session& s) {
    std::this_thread::sleep_for(PAUSE);
    s.pump();
}

RunOptions silent_terminal(const char* term) {
    RunOptions o;
    o.session.term = term;
    o.session.answers = false;
    return o;
}

testing::AssertionResult asked(Session& s, const std::string& query) {
    return s.wait_for([&] { return s.raw().find(query) != std::string::npos; }, "the question");
}

// urxvt's cursor colour answered in three pieces, a pause longer than the Esc delay after
// each: nothing of it passes the copy notice, the cursor takes the PC's colours once the
// colour is known, and the answered colour is set back at the end.
TEST(TerminalReplies, AnAnswerInPiecesDuringTheWaitTypesNothing) {
    const char* term = "rxvt-unicode-256color";
    if (!terminfo_describes(term)) GTEST_SKIP() << "terminfo has no entry for " << term;
    ProgramRun run(silent_terminal(term));
    Session& s = run.session();
    ASSERT_TRUE(asked(s, COLOUR_QUERY + ATTRIBUTES_QUERY));
    ASSERT_TRUE(run.wait_notice());
    EXPECT_EQ(s.raw().find("\x1b]12;#"), std::string::npos) << "a colour set before the answer";
    for (const std::string piece : {"\x1b]12;rgb:12", "34/5678/9a", "bc\x1b"}) {
        s.send(piece);
        pause(s);
    }
    s.send(URXVT_ATTRIBUTES);
    // The copy notice's cursor in its cell's light grey, and the notice still up.
    ASSERT_TRUE(s.wait_for([&] { return s.raw().find("\x1b]12;#AAAAAA") != std::string::npos; },
                           "the cursor's colour set"));
    pause(s);
    ASSERT_TRUE(run.wait_notice());
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    const std::string raw = s.raw();
    EXPECT_EQ(raw.rfind("\x1b]12;#"), raw.rfind("\x1b]12;#12569A\x1b\\"));
    EXPECT_TRUE(run.target_unchanged());
}

// A terminal that answers nothing: the wait ends by itself, the cursor's colour of a terminal
// that cannot reset it is never touched, and Esc and the other keys still act.
TEST(TerminalReplies, WithoutAnyAnswerTheKeysStillAct) {
    for (const char* term : {"xterm-256color", "rxvt-unicode-256color"}) {
        if (!terminfo_describes(term)) continue;
        SCOPED_TRACE(term);
        ProgramRun run(silent_terminal(term));
        Session& s = run.session();
        ASSERT_TRUE(asked(s, ATTRIBUTES_QUERY));
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        s.send("\x1b");  // within the wait, very likely: it acts once the wait is over
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        const bool urxvt = std::string(term).rfind("rxvt", 0) == 0;
        EXPECT_EQ(s.raw().find("\x1b]12;#") == std::string::npos, urxvt);
        EXPECT_TRUE(run.target_unchanged());
    }
}

// Answers that come after the wait (a slow connection) are still taken as answers.
TEST(TerminalReplies, ALateAnswerIsStillAnAnswer) {
    const char* term = "rxvt-unicode-256color";
    if (!terminfo_describes(term)) GTEST_SKIP() << "terminfo has no entry for " << term;
    ProgramRun run(silent_terminal(term));
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the wait
    s.send("\x1b[?0u\x1b]12;rgb:0000/8080/ffff\x1b" + URXVT_ATTRIBUTES + "d");
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(6, 27, 1) == "d"; }, "the d typed"));
    EXPECT_EQ(s.text_at(8, 27, 3), "  1");  // nothing else typed
    press(s, {keys::ESC});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    const std::string raw = s.raw();
    EXPECT_EQ(raw.rfind("\x1b]12;#"), raw.rfind("\x1b]12;#0080FF\x1b\\"));
}

}  // namespace
}  // namespace e2e
