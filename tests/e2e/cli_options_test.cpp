// The options themselves: help and version as GNU programs give them, and every mistake a
// usage error with a one-line hint; none of it needs a terminal or starts the form.
#include <regex>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"

namespace e2e {
namespace {

constexpr int USAGE = 64;

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // a regular expression for all of standard output
    std::string err;  // a part of standard error; empty: nothing there
};

const OptionCase OPTION_CASES[] = {
    {"Help", {"--help"}, 0, "Usage: bvqconfg [^]*--set NAME=VALUE[^]*Exit status:[^]*", ""},
    {"HelpBeforeAMistake", {"--help", "--bogus"}, 0, "Usage: bvqconfg [^]*", ""},
    {"Version", {"--version"}, 0, "bvqconfg [0-9]+\\.[0-9]+\n", ""},
    {"UnknownLongOption", {"--bogus"}, USAGE, "", "unknown option \"--bogus\""},
    {"UnknownShortOption", {"-x"}, USAGE, "", "unknown option \"-x\""},
    {"DirectoryWithoutFolder", {"-C"}, USAGE, "", "option '-C' needs a DIR"},
    {"SetWithoutPair", {"--set"}, USAGE, "", "option '--set' needs NAME=VALUE"},
    {"PairWithoutSet", {"drive=C"}, USAGE, "", "\"drive=C\" needs --set before it"},
    {"DryRunWithoutSet", {"--dry-run", "--print"}, USAGE, "", "--dry-run goes with --set"},
    // What the user typed comes back quoted, never as control codes for the terminal.
    {"ControlCodesInAMistake",
     {"--\x1B]0;x\x07"},
     USAGE,
     "",
     "unknown option \"--\\x1B]0;x\\x07\""},
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class CliOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(CliOptions, AnswerWithoutATerminal) {
    const OptionCase& c = GetParam();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    const CliResult r = run_cli(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << r.out;
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        // The problem, then the hint: two lines and no more.
        EXPECT_EQ(lines_of(r.err),
                  (std::vector<std::string>{"bvqconfg: " + c.err,
                                            "Try 'bvqconfg --help' for more information."}));
    }
    EXPECT_EQ(hex(read_bytes(dir.file("bvq.exe"))), hex(before));
}

INSTANTIATE_TEST_SUITE_P(Arguments, CliOptions, testing::ValuesIn(OPTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The forms of -C and --set that GNU programs also take, and -C more than once, each
// folder from the one before.
TEST(CliOptionForms, JoinedAndRepeatedFormsWork) {
    TempDir dir;
    const std::string inner = dir.file("inner");
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    make_demo_target(inner + "/bvq.exe", {"--drive", "K"});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-C" + inner, "--print"},
             {"--directory=" + inner, "--print"},
             {"--directory", inner, "--print"},
             {"-C", dir.path(), "-C", "inner", "--print"},
         }) {
        const CliResult r = run_cli(args, "/");
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(lines_of(r.out).at(0), "drive=\"K\"") << args[0];
    }
    const CliResult r = run_cli({"--set=drive=m", "--print"}, inner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(0), "drive=\"M\"");
}

}  // namespace
}  // namespace e2e
