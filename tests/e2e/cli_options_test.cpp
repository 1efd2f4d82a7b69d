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
    {"ShortHelp", {"-h"}, 0, "Usage: bvqconfg [^]*--set NAME=VALUE[^]*Exit status:[^]*", ""},
    // /? is Windows' spelling: here it is no option.
    {"SlashQuestionMark", {"/?"}, USAGE, "", "\"/?\" needs --set before it"},
    {"Version", {"--version"}, 0, "bvqconfg [0-9]+\\.[0-9]+\n", ""},
    {"UnknownLongOption", {"--bogus"}, USAGE, "", "unknown option \"--bogus\""},
    {"UnknownShortOption", {"-x"}, USAGE, "", "unknown option \"-x\""},
    {"DirectoryWithoutFolder", {"-C"}, USAGE, "", "option '-C' needs a DIR"},
    {"SetWithoutPair", {"--set"}, USAGE, "", "option '--set' needs NAME=VALUE"},
    {"SetAndDoubleDashWithoutPair", {"--set", "--"}, USAGE, "", "option '--set' needs NAME=VALUE"},
    {"PairWithoutSet", {"drive=C"}, USAGE, "", "\"drive=C\" needs --set before it"},
    {"DryRunWithoutSet",
     {"--dry-run", "--print"},
     USAGE,
     "",
     "--dry-run goes with --set or --load"},
    // An option where a pair belongs is a mistake, not a pair nor an option to obey.
    {"SetBeforeAnOption",
     {"--set", "--print", "drive=C"},
     USAGE,
     "",
     "option '--set' needs NAME=VALUE, not \"--print\""},
    // After --, nothing is an option.
    {"OptionAfterDoubleDash",
     {"--print", "--", "--set"},
     USAGE,
     "",
     "\"--set\" needs --set before it"},
    {"DashPairAfterDoubleDash",
     {"--set", "drive=C", "--", "-C"},
     USAGE,
     "",
     "\"-C\" is not NAME=VALUE"},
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

// --help fits a terminal of 80 columns and names every setting --print prints.
TEST(CliHelp, FitsEightyColumnsAndListsTheNames) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const CliResult help = run_cli({"--help"}, dir.path());
    ASSERT_EQ(help.status, 0);
    for (const std::string& line : lines_of(help.out)) {
        size_t columns = 0;
        for (char c : line) columns += (uint8_t(c) & 0xC0) != 0x80;  // one for each character
        EXPECT_LT(columns, 80u) << line;
    }
    const CliResult printed = run_cli({"--print"}, dir.path());
    for (const std::string& line : lines_of(printed.out)) {
        const std::string name = line.substr(0, line.find('='));
        EXPECT_NE(help.out.find(name + (name == "catalog_filename" ? "." : ",")), std::string::npos)
            << name;
    }
}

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
    CliResult r = run_cli({"--set=drive=m", "--print"}, inner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(0), "drive=\"M\"");
    r = run_cli({"--print", "--set", "--", "drive=n"}, inner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(0), "drive=\"N\"");
}

}  // namespace
}  // namespace e2e
