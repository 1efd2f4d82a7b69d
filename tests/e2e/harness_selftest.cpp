// The end-to-end harness checked against small shell scripts whose output is known.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "e2e/files.h"
#include "e2e/harness.h"

namespace e2e {
namespace {

// The script is one argument to the shell, so its quotes and backslashes are the shell's to read:
// "\\033" here reaches printf as \033. Session cannot be copied or moved; returning it as a
// temporary builds it directly in the caller's variable. The tests wait for known output first and
// then look at cells, bytes or the exit status.
Session sh(const std::string& script, SessionOptions options = {}) {
    return Session({"/bin/sh", "-c", script}, std::move(options));
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(HarnessScreen, TextLandsOnTheRowsWithItsColour) {
    auto s = sh("printf 'hello\\033[31mX\\033[0m\\r\\nsecond  '");
    ASSERT_TRUE(s.wait_for_row(2, "second"));
    EXPECT_EQ(s.row_text(1), "helloX");
    // The two blanks the script printed look the same as cells never written: six letters and 74
    // blanks fill the 80 columns.
    EXPECT_EQ(s.row_text(2, true), "second" + std::string(80 - 6, ' '));
    // In "helloX" the second l is in column 4, so four cells from there are l, o, X and an empty
    // one.
    EXPECT_EQ(s.text_at(1, 4, 4), "loX ");
    EXPECT_EQ(s.cell(1, 6).ch, U'X');
    // SGR 31 selects palette entry 1; the plain o before it must still have the default colour.
    EXPECT_EQ(s.cell(1, 6).fg_index(), 1);
    EXPECT_FALSE(s.cell(1, 6).fg_default());
    EXPECT_TRUE(s.cell(1, 5).fg_default());
    EXPECT_EQ(s.find_text("loX"), (Pos{1, 4}));
    EXPECT_EQ(s.find_text("cond"), (Pos{2, 3}));
    EXPECT_FALSE(s.find_text("absent"));
    EXPECT_EQ(s.wait_exit(), 0);
}

// Each case puts a Z with the attribute between a plain a and b. The predicate must hold for the Z
// and fail for both neighbours, which shows that the attribute starts and ends at the right cell.
TEST(HarnessScreen, CellAttributes) {
    struct Case {
        const char* sgr;
        bool (*holds)(const Cell&);
    };
    const Case cases[] = {
        {"1", [](const Cell& c) { return c.bold && !c.reverse; }},
        {"7", [](const Cell& c) { return c.reverse && !c.bold; }},
        {"4", [](const Cell& c) { return c.underline; }},
        {"5", [](const Cell& c) { return c.blink; }},
        {"44", [](const Cell& c) { return c.bg_index() == 4 && c.fg_default(); }},
        {"97;100", [](const Cell& c) { return c.fg_index() == 15 && c.bg_index() == 8; }},
        {"38;5;200", [](const Cell& c) { return c.fg_index() == 200; }},
        {"38;2;1;2;3",
         [](const Cell& c) {
             // The colour must be kept as RGB and not turned into a palette entry, so the kind is
             // tested before the components are read.
             return VTERM_COLOR_IS_RGB(&c.fg) && c.fg.rgb.red == 1 && c.fg.rgb.green == 2 &&
                    c.fg.rgb.blue == 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        auto s = sh(std::string("printf 'a\\033[") + c.sgr + "mZ\\033[0mb'");
        ASSERT_TRUE(s.wait_for_row(1, "aZb"));
        EXPECT_TRUE(c.holds(s.cell(1, 2)));
        EXPECT_FALSE(c.holds(s.cell(1, 1)));
        EXPECT_FALSE(c.holds(s.cell(1, 3)));
    }
}

// The three octal bytes are the UTF-8 form of one character and must fill one cell. The x is
// written at column 10, which leaves the cursor at 11.
TEST(HarnessScreen, UnicodeCellsAndCursorPosition) {
    auto s = sh("printf '\\342\\225\\220\\033[5;10Hx'");
    ASSERT_TRUE(s.wait_for_text("x"));
    EXPECT_EQ(s.cell(1, 1).ch, U'\u2550');
    EXPECT_EQ(s.row_text(1), "\u2550");
    EXPECT_EQ(s.find_text("x"), (Pos{5, 10}));
    EXPECT_EQ(s.cursor(), (Pos{5, 11}));
}

// Each `read x` holds the child still, so that one state can be examined before the next begins.
// Going home after the switch matters: the cursor stands behind "main", and "alt" would otherwise
// not start in column 1.
TEST(HarnessScreen, TerminalModesAndBells) {
    auto s =
        sh("printf 'main'; printf '\\033[?1049h\\033[H\\033[?25lalt\\a\\a'; read x;"
           " printf '\\033[?1049l\\033[?25h'; read x");
    ASSERT_TRUE(
        s.wait_for([&] { return s.altscreen() && s.row_text(1) == "alt"; }, "alternate screen"));
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_EQ(s.bell_count(), 2);
    // The terminal driver turns the carriage return into a newline, which ends the shell's read.
    s.send("\r");
    ASSERT_TRUE(s.wait_for([&] { return !s.altscreen(); }, "normal screen"));
    EXPECT_TRUE(s.wait_for_row(1, "main"));
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_FALSE(s.find_text("alt"));
}

TEST(HarnessInput, SentBytesReachTheChild) {
    auto s = sh("read line; printf '<%s>' \"$line\"");
    // The shell need not have reached its read yet; the terminal keeps the input until then. The
    // echo shows abc as well, so the angle brackets are what proves that the child received it.
    s.send("abc\r");
    EXPECT_TRUE(s.wait_for_text("<abc>"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(HarnessInput, KeysAreEncodedForTheModesTheChildSet) {
    struct Case {
        const char* setup;
        VTermKey key;
        const char* bytes;  // as od -An -tx1 shows them
    };
    const Case cases[] = {
        {"", function_key(10), "1b 5b 32 31 7e"},
        {"", VTERM_KEY_UP, "1b 5b 41"},
        {"\\033[?1h", VTERM_KEY_UP, "1b 4f 41"},
        {"", VTERM_KEY_ESCAPE, "1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Two digits per byte and a blank between them: 14 characters give (14 + 1) / 3 = 5 bytes,
        // and 2 characters give 1. dd then ends by itself after that many.
        int n = static_cast<int>((std::string(c.bytes).size() + 1) / 3);
        // Raw mode hands bytes over without waiting for a newline, and without echo they cannot
        // appear on the screen except through od. "ready" comes after the setup sequence, so the
        // emulator knows the mode before the key is encoded. The bar marks the end of the dump.
        auto s = sh(std::string("stty raw -echo; printf '") + c.setup +
                    "ready'; dd bs=1 count=" + std::to_string(n) +
                    " 2>/dev/null | od -An -tx1 | tr -s ' ' | sed 's/^ //; s/$/|/'");
        ASSERT_TRUE(s.wait_for_text("ready"));
        s.key(c.key);
        EXPECT_TRUE(s.wait_for_text(std::string(c.bytes) + "|"));
    }
}

TEST(HarnessInput, ResizeReachesChildAndEmulator) {
    // `stty size` prints rows, then columns. The read between the two calls keeps the second from
    // running before the resize.
    auto s = sh("stty size; read x; stty size");
    ASSERT_TRUE(s.wait_for_text("25 80"));
    s.resize(30, 100);
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);
    s.send("\r");
    EXPECT_TRUE(s.wait_for_text("30 100"));
}

// `$$` is the shell itself, so it dies by the signal and wait_exit() must report 128 plus the
// number, 143 for SIGTERM and 137 for SIGKILL.
TEST(HarnessExit, StatusPropagates) {
    struct Case {
        const char* script;
        int status;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 1", 1},
        {"exit 7", 7},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto s = sh(c.script);
        EXPECT_EQ(s.wait_exit(), c.status);
        EXPECT_FALSE(s.timed_out());
    }
}

TEST(HarnessExit, AChildThatNeverEndsIsKilledAtTheTimeout) {
    // "ready" is printed after the trap is set, so the timeout meets a child that ignores the
    // milder signals.
    auto s = sh("trap '' HUP INT TERM; printf ready; while :; do sleep 1; done");
    ASSERT_TRUE(s.wait_for_text("ready"));
    EXPECT_EQ(s.wait_exit(Millis{300}), EXIT_TIMED_OUT);
    EXPECT_TRUE(s.timed_out());
    errno = 0;
    // Signal 0 only asks whether the process exists. A killed child that was not reaped would
    // still be found, so ESRCH shows that both steps were done.
    EXPECT_EQ(kill(s.pid(), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(HarnessExit, SignalsAndAClosedTerminalEndTheChild) {
    {
        // exec puts sleep in the shell's place under the same pid, so the signal reaches the
        // process whose status is waited for.
        auto s = sh("printf ready; exec sleep 100");
        ASSERT_TRUE(s.wait_for_text("ready"));
        s.send_signal(SIGTERM);
        EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
    }
    {
        auto s = sh("printf ready; exec sleep 100");
        ASSERT_TRUE(s.wait_for_text("ready"));
        // Losing the master side hangs up the terminal, and the kernel sends SIGHUP to the child
        // as session leader.
        s.close_master();
        EXPECT_EQ(s.wait_exit(), 128 + SIGHUP);
    }
}

// The terminal itself starts, so the constructor succeeds; the failure shows as status 127 and as
// the message run_child() left on the screen.
TEST(HarnessExit, AFailedStartIsReported) {
    Session s({"/nonexistent/program"});
    EXPECT_EQ(s.wait_exit(), 127);
    EXPECT_TRUE(s.find_text("exec /nonexistent/program"));
}

TEST(HarnessWait, FailuresCarryTheScreen) {
    {
        auto s = sh("printf present; exec sleep 100");
        // This child stays alive, so the wait must end by its timeout. In the second block the
        // child ends at once and the wait fails on the closed terminal, well before the default
        // timeout.
        auto r = s.wait_for_text("absent", Millis{200});
        EXPECT_FALSE(r);
        EXPECT_TRUE(contains(r.message(), "present"));
    }
    {
        auto s = sh("printf present");
        auto r = s.wait_for_text("absent");
        EXPECT_FALSE(r);
        EXPECT_TRUE(contains(r.message(), "closed"));
    }
}

TEST(HarnessWait, RawBytesSinceAMark) {
    auto s = sh("printf one; read x; printf 'two\\033[1m'");
    ASSERT_TRUE(s.wait_for_text("one"));
    // The child now waits in read, so "two" cannot be out yet. The echo of the Enter key also
    // falls after the mark, which is why the test searches the stretch and does not compare it
    // whole.
    size_t m = s.mark();
    s.send("\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(contains(s.raw(), "one"));
    EXPECT_FALSE(contains(s.since(m), "one"));
    EXPECT_TRUE(contains(s.since(m), "two\033[1m"));
}

TEST(HarnessEnvironment, VariablesAndFolder) {
    TempDir dir;
    struct Case {
        const char* name;
        SessionOptions options;
        const char* script;
        std::string expected;
    };
    SessionOptions vt100;
    vt100.term = "vt100";
    SessionOptions no_term;
    no_term.term = std::nullopt;
    SessionOptions in_dir;
    in_dir.cwd = dir.path();
    SessionOptions extra;
    extra.env = {{"LANG", "de_DE.UTF-8"}, {"BVQ_EXTRA", "1"}};
    // `${TERM-unset}` gives its fallback only for a variable that is not set, so an empty TERM
    // would fail the case. `pwd -P` and canonical() both resolve links, so a temporary folder
    // reached through one still compares equal.
    const Case cases[] = {
        {"default TERM", {}, "printf '[%s]' \"$TERM\"", "[xterm-256color]"},
        {"TERM override", vt100, "printf '[%s]' \"$TERM\"", "[vt100]"},
        {"TERM unset", no_term, "printf '[%s]' \"${TERM-unset}\"", "[unset]"},
        {"locale", {}, "printf '[%s %s]' \"$LANG\" \"$LC_ALL\"", "[C.UTF-8 C.UTF-8]"},
        {"extra variables", extra, "printf '[%s %s]' \"$LANG\" \"$BVQ_EXTRA\"", "[de_DE.UTF-8 1]"},
        {"folder", in_dir, "printf '[%s]' \"$(pwd -P)\"",
         "[" + std::filesystem::canonical(dir.path()).string() + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sh(c.script, c.options);
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.row_text(1), c.expected);
    }
}

// Root would pass over mode 0444, hence the dropped privileges. The uid is compared only when the
// tests run as root; otherwise the child keeps the tester's own.
TEST(HarnessEnvironment, UnprivilegedChildCannotWriteAReadOnlyFile) {
    TempDir dir;
    write_bytes(dir.file("f"), to_bytes("keep"), 0444);
    SessionOptions o;
    o.cwd = dir.path();
    o.unprivileged = true;
    auto s =
        sh("if printf x >> f; then echo WROTE; else echo REFUSED; fi; cat f; echo;"
           " printf '[uid %s]' \"$(id -u)\"",
           o);
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.find_text("REFUSED"));
    EXPECT_TRUE(s.find_text("keep"));
    EXPECT_EQ(read_bytes(dir.file("f")), to_bytes("keep"));
    EXPECT_TRUE(s.find_text("[uid "));
    if (geteuid() == 0) {
        EXPECT_FALSE(s.find_text("[uid 0]")) << s.dump();
    }
}

TEST(HarnessFiles, DifferingRanges) {
    const Bytes a = to_bytes("abcdefgh");
    EXPECT_EQ(differing_ranges(a, a), std::vector<ByteRange>{});
    // A range is an offset and a length: byte 1 differs alone, bytes 4 and 5 together. Bytes
    // beyond the shorter input count as differing, so two more at the end give {8, 2}.
    EXPECT_EQ(differing_ranges(a, to_bytes("aXcdYZgh")), (std::vector<ByteRange>{{1, 1}, {4, 2}}));
    EXPECT_EQ(differing_ranges(a, to_bytes("abcdefghij")), (std::vector<ByteRange>{{8, 2}}));
    // {3, 3} covers bytes 3 to 5 and may be wider than the change; {5, 1} leaves byte 4 uncovered.
    // A changed length fails even inside an allowed range, and a region that runs past the end
    // does not match.
    EXPECT_TRUE(only_ranges_differ(a, to_bytes("aXcdYZgh"), {{1, 1}, {3, 3}}));
    EXPECT_FALSE(only_ranges_differ(a, to_bytes("aXcdYZgh"), {{1, 1}, {5, 1}}));
    EXPECT_FALSE(only_ranges_differ(a, to_bytes("abcdefgh!"), {{0, 100}}));
    EXPECT_TRUE(region_is(a, 2, to_bytes("cde")));
    EXPECT_FALSE(region_is(a, 2, to_bytes("cdf")));
    EXPECT_FALSE(region_is(a, 6, to_bytes("ghi")));
}

TEST(HarnessFiles, TempDirIsRemovedWithItsFiles) {
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        write_bytes(dir.file("ro"), to_bytes("x"), 0444);
        // Without write permission on the folder an ordinary user cannot delete what is in it, so
        // the destructor has to cope with that as well as with the read-only file.
        chmod(path.c_str(), 0555);
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace e2e
