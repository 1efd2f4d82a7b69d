// The console given back under wine: bvqconfg.exe run as cmd runs a command, in a
// console that already holds lines, and after each way the form ends (Esc, F10, Ctrl+C,
// a save refused, no bvq.exe) what was there before is there again, the closing message
// stands once below it, and what comes later follows below that, wrapping as it did.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/wine_program.h"

namespace e2e {
namespace {

using keys::ESC;
using keys::F10;

// As tests/wine/console_stage.cpp writes them.
constexpr int LINES_BEFORE = 12;
constexpr int LONG_LINE_WS = 120;
// The console's output modes that a command's output needs: control codes acted on, and
// a line longer than the window wrapped.
constexpr unsigned PROCESSED_OUTPUT = 0x1, WRAP_AT_EOL_OUTPUT = 0x2;

// What the stage wrote down of its console after the program ended.
struct StageLook {
    unsigned status = 0;
    int cols = 0, rows = 0;
    unsigned mode = 0;
    std::vector<std::string> lines;  // the buffer's rows down to the cursor's
};

std::optional<StageLook> read_look(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    StageLook l;
    std::string word, line;
    int ignored = 0;
    in >> word >> l.status >> word >> l.cols >> l.rows >> word >> ignored >> ignored >> ignored >>
        ignored >> word >> ignored >> ignored >> word >> l.mode;
    std::getline(in, line);
    while (std::getline(in, line)) {
        // "row N TEXT"
        const size_t space = line.find(' ', 4);
        l.lines.push_back(space == std::string::npos ? std::string() : line.substr(space + 1));
    }
    if (l.cols <= 0) return std::nullopt;
    return l;
}

std::string numbered(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += std::to_string(i) + ": " + lines[i] + "\n";
    return out;
}

struct WayOut {
    const char* name;
    bool with_target;
    std::vector<std::string> demo_options;
    std::vector<Key> keys;  // after the notice
    unsigned status;
    std::vector<std::string> closing;  // the message the program ends with, its first lines
};

TEST(WineConsole, EveryWayOutGivesTheConsoleBack) {
    SKIP_WITHOUT_WINE();
    const std::vector<std::string> not_found(std::begin(texts::NOT_FOUND),
                                             std::end(texts::NOT_FOUND));
    const std::vector<std::string> too_short(std::begin(texts::TOO_SHORT),
                                             std::end(texts::TOO_SHORT));
    const WayOut ways[] = {
        {"Esc", true, {}, {ESC}, 0, {}},
        {"F10", true, {}, {"d", F10}, 0, {}},
        {"Ctrl+C", true, {}, {"d", "\x03"}, 130, {}},
        {"a save refused", true, {"--size", "1000"}, {F10}, 1, too_short},
        {"no bvq.exe", false, {}, {}, 1, not_found},
    };
    for (const WayOut& w : ways) {
        SCOPED_TRACE(w.name);
        RunOptions o;
        o.with_target = w.with_target;
        o.demo_options = w.demo_options;
        // The stage writes its look into its working folder, the run's own.
        const std::vector<std::string> program = wine::command({});
        o.command = {program[0], wine::helper("console_stage.exe"), "stage_look.txt",
                     wine::windows_path(program[1])};
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.pass_notice());
        if (w.with_target) {
            ASSERT_TRUE(run.wait_form());
            ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
        }
        for (const Key& k : w.keys) {
            press(s, {k});
            // One key at a time, as typed.
            s.wait_for([] { return false; }, "the key taken", Millis{200});
        }
        EXPECT_EQ(s.wait_exit(), int(w.status)) << s.dump();

        const std::optional<StageLook> look = read_look(run.dir().file("stage_look.txt"));
        ASSERT_TRUE(look) << "the stage wrote no look\n" << s.dump();
        EXPECT_EQ(look->status, w.status);
        // What was there before, from the top, in order.
        std::vector<std::string> want;
        for (int i = 1; i <= LINES_BEFORE; ++i) want.push_back("before " + std::to_string(i));
        // Then the closing message, once; the Windows program adds the system's reason.
        const std::vector<std::string>& got = look->lines;
        for (const std::string& line : w.closing) want.push_back(line);
        ASSERT_GE(got.size(), want.size()) << numbered(got);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(want.size())), want)
            << numbered(got);
        size_t at = want.size();
        while (at < got.size() && got[at].rfind("after, ", 0) != 0) ++at;
        ASSERT_LT(at, got.size()) << "no later output\n" << numbered(got);
        EXPECT_LE(at - want.size(), w.closing.empty() ? 0u : 2u) << numbered(got);
        // Later output below it: a line longer than the window wraps onto the next row.
        EXPECT_EQ(got[at], "after, status " + std::to_string(w.status));
        const std::string long_line = "long " + std::string(LONG_LINE_WS, 'w') + " end";
        ASSERT_LT(at + 3, got.size()) << numbered(got);
        EXPECT_EQ(got[at + 1], long_line.substr(0, size_t(look->cols))) << numbered(got);
        EXPECT_EQ(got[at + 2], long_line.substr(size_t(look->cols))) << numbered(got);
        EXPECT_EQ(got[at + 3], "last") << numbered(got);
        EXPECT_EQ(look->mode & (PROCESSED_OUTPUT | WRAP_AT_EOL_OUTPUT),
                  PROCESSED_OUTPUT | WRAP_AT_EOL_OUTPUT);
        // The closing message stands once, and nothing of the form is left.
        std::string all;
        for (const std::string& line : got) all += line + "\n";
        for (const std::string& line : w.closing)
            EXPECT_EQ(all.find(line), all.rfind(line)) << line << " twice\n" << numbered(got);
        for (const char* gone : {texts::FORM_TITLE, texts::NOTICE_1, "Esc Quit without saving"})
            EXPECT_EQ(all.find(gone), std::string::npos) << gone << "\n" << numbered(got);

        // What the person sees in the terminal wine draws the console in: the same rows.
        for (size_t r = 0; r < got.size() && int(r) < s.rows(); ++r)
            EXPECT_EQ(s.row_text(int(r) + 1), got[r]) << "row " << r + 1 << "\n" << s.dump();
    }
}

}  // namespace
}  // namespace e2e
