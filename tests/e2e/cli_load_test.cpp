// --load from a script: --print's lines given back byte for byte for the hostile files,
// from a file and from standard input, as Windows PowerShell writes them too; a line it
// cannot read, or a value refused, writes nothing; and how it goes with -C, --set and
// --dry-run.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/cli_hostile.h"
#include "e2e/cli_run.h"
#include "e2e/program.h"

namespace e2e {
namespace {

constexpr int USAGE = 64;
constexpr int REFUSED = 65;

// The ways a script gives the saved lines back.
const std::vector<std::string> LOADS = {
    "exec \"$0\" --load ../printed",
    "exec \"$0\" --load - < ../printed",
    // What Windows PowerShell 5.1's > makes of them: UTF-16 with its mark, CR LF.
    "sed 's/$/\\r/' ../printed | iconv -f UTF-8 -t UTF-16 > ../utf16 && exec \"$0\" --load "
    "../utf16",
};

// Changes every setting that the form's rules let come back, so that --load has something
// to put back: the numbers and the auto label always, the rest where `all` says they can.
std::vector<std::string> other_values(bool all) {
    std::vector<std::string> args = {"--set", "label_spacing=7", "lines_per_page=12",
                                     "auto_label=n"};
    if (all) {
        for (const char* more : {"drive=x", "security_level_0=a", "security_level_1=",
                                 "security_level_2=c", "security_level_3=d", "catalog_filename=e"})
            args.push_back(more);
    }
    return args;
}

// --print, then other values, then the saved lines back: bvq.exe as it was.
void expect_round_trip(const std::string& dir, const std::string& path, bool all) {
    const Bytes before = read_bytes(path);
    const CliResult printed =
        run_cli({"-c", "exec \"$0\" --print > ../printed", BVQ_BINARY}, dir, false, "/bin/sh");
    ASSERT_EQ(printed.status, 0) << printed.err;
    for (const std::string& load : LOADS) {
        SCOPED_TRACE(load);
        const CliResult changed = run_cli(other_values(all), dir);
        ASSERT_EQ(changed.status, 0) << changed.err;
        ASSERT_NE(hex(read_bytes(path)), hex(before));
        const CliResult r = run_cli({"-c", load, BVQ_BINARY}, dir, false, "/bin/sh");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(hex(read_bytes(path)), hex(before));
    }
}

TEST(CliLoad, PrintedLinesGiveBackTheHostileBytes) {
    for (const std::vector<std::string>& hostile : hostile_files()) {
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("copy").c_str(), 0755), 0);
        make_demo_target(dir.file("copy/bvq.exe"), hostile);
        // Texts no form could type come back only as they are: --load must read them as
        // exactly the bytes they hold, or it would refuse them.
        expect_round_trip(dir.file("copy"), dir.file("copy/bvq.exe"), false);
    }
}

TEST(CliLoad, PrintedLinesGiveBackHostileValuesTheFormTakes) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("copy").c_str(), 0755), 0);
    make_demo_target(dir.file("copy/bvq.exe"));
    std::vector<std::string> set = {"--set"};
    for (const std::string& v : hostile_typed_values()) set.push_back(v);
    const CliResult r = run_cli(set, dir.file("copy"));
    ASSERT_EQ(r.status, 0) << r.err;
    expect_round_trip(dir.file("copy"), dir.file("copy/bvq.exe"), true);
}

struct BadCase {
    const char* name;
    std::string file;
    int status;
    std::string message;  // all of standard error's first line
};

const BadCase BAD_CASES[] = {
    {"UnknownName", "drive=\"D\"\nspacing=\"3\"\n", USAGE,
     "bvqconfg: saved:2: no setting is called \"spacing\"; the names are drive, label_spacing, "
     "lines_per_page, auto_label, security_level_0, security_level_1, security_level_2, "
     "security_level_3, catalog_filename"},
    {"UnreadableLastLine", "drive=\"D\"\r\nlabel_spacing=\"2\"\r\nauto_label=Y\r\n", USAGE,
     "bvqconfg: saved:3: the value of auto_label is not in double quotes"},
    {"GivenTwice", "drive=\"D\"\ndrive=\"E\"\n", USAGE,
     "bvqconfg: saved:2: \"drive\" is given more than once (first on line 1)"},
    {"Empty", "", USAGE, "bvqconfg: saved: no NAME=\"VALUE\" line"},
    // A line read well whose value the rules refuse: the same status and words as --set's.
    {"ValueRefused", "drive=\"D\"\nlabel_spacing=\"300\"\n", REFUSED,
     "bvqconfg: saved:2: label_spacing: The label spacing value must be between 1 and 255 "
     "(\"300\" is not)"},
    {"NoPcCharacter", "drive=\"D\"\ncatalog_filename=\"\xE2\x82\xAC\"\n", REFUSED,
     "bvqconfg: saved:2: catalog_filename: \"\xE2\x82\xAC\" (U+20AC) has no character in the PC "
     "code page"},
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class CliLoadRefused : public testing::TestWithParam<BadCase> {};

// One bad line, or one value refused, and not even the good lines before it are written.
TEST_P(CliLoadRefused, WritesNothingAndNamesTheLine) {
    const BadCase& c = GetParam();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    write_bytes(dir.file("saved"), to_bytes(c.file));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    const CliResult r = run_cli({"--load", "saved", "--print"}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(lines_of(r.err).at(0), c.message);
    if (c.status == USAGE) {
        EXPECT_EQ(lines_of(r.err).at(1), "Try 'bvqconfg --help' for more information.");
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(hex(read_bytes(dir.file("bvq.exe"))), hex(before));
}

INSTANTIATE_TEST_SUITE_P(Files, CliLoadRefused, testing::ValuesIn(BAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliLoad, AFileThatCannotBeReadIsNamedAndNothingIsWritten) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    CliResult r = run_cli({"--load", "nowhere"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bvqconfg: nowhere: No such file or directory\n");
    r = run_cli({"--load", dir.path()}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bvqconfg: " + dir.path() + " could not be read: Is a directory\n");
    // Nothing reads on for ever from a device that never ends.
    r = run_cli({"--load", "/dev/zero"}, dir.path());
    EXPECT_EQ(r.status, USAGE);
    EXPECT_EQ(lines_of(r.err).at(0),
              "bvqconfg: /dev/zero is longer than any list of settings (over 1048576 bytes)");
    EXPECT_EQ(hex(read_bytes(dir.file("bvq.exe"))), hex(before));
}

// FILE is found where the command was given, bvq.exe in -C's folder; only the settings
// FILE names change, and a --set of one of them is taken instead of FILE's.
TEST(CliLoad, GoesWithTheOtherOptions) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("lab").c_str(), 0755), 0);
    const std::string path = dir.file("lab/bvq.exe");
    make_demo_target(path);
    write_bytes(dir.file("saved"), to_bytes("drive=\"E\"\nauto_label=\"Y\"\n"));
    const Bytes before = read_bytes(path);

    CliResult r = run_cli({"-C", "lab", "--dry-run", "--load", "saved"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "drive=\"E\" (now \"C\")\nauto_label=\"Y\" (now \"N\")\n");
    EXPECT_EQ(hex(read_bytes(path)), hex(before));

    r = run_cli({"-C", "lab", "--load=saved", "--set", "drive=f", "--print"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(0), "drive=\"F\"");
    const Bytes after = read_bytes(path);
    EXPECT_TRUE(only_ranges_differ(before, after, {target::DRIVE, target::AUTO_LABEL}));
    EXPECT_TRUE(region_is(after, target::DRIVE.offset, {'F'}));
    EXPECT_TRUE(region_is(after, target::AUTO_LABEL.offset, {1}));

    // A refused value with -C names both the file it is saved in and the file it came from.
    write_bytes(dir.file("saved"), to_bytes("label_spacing=\"0\"\n"));
    r = run_cli({"-C", "lab", "--load", "saved"}, dir.path());
    EXPECT_EQ(r.status, REFUSED);
    EXPECT_EQ(r.err,
              "bvqconfg: lab/bvq.exe: saved:1: label_spacing: The label spacing value "
              "must be between 1 and 255 (\"0\" is not)\n");
    EXPECT_EQ(hex(read_bytes(path)), hex(after));
}

TEST(CliLoad, MistakesInTheOptions) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--load"}, "bvqconfg: option '--load' needs a FILE"},
        {{"--load="}, "bvqconfg: option '--load' needs a FILE"},
        {{"--load", "a", "--load", "b"}, "bvqconfg: option '--load' is given more than once"},
    };
    for (const auto& c : cases) {
        const CliResult r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, USAGE) << c.args[0];
        EXPECT_EQ(lines_of(r.err).at(0), c.message);
    }
}

}  // namespace
}  // namespace e2e
