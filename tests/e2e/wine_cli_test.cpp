// bvqconfg.exe's command line under wine, from a script: every option gives what the
// Linux program gives (output, status, the bytes of bvq.exe), -C into a folder with a
// non-ASCII name, a lock another Windows program holds, and --print's lines given back
// with --load in wine's cmd.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/cli_hostile.h"
#include "e2e/wine_program.h"

namespace e2e {
namespace {

// The Windows program's text with its line ends as the Linux program writes them.
std::string unix_lines(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    bool with_target = true;
    bool same_errors = true;  // the Windows program's reasons are its system's own words
};

TEST(WineCli, EveryOptionGivesWhatTheLinuxProgramGives) {
    SKIP_WITHOUT_WINE();
    const Case cases[] = {
        {"--version", {"--version"}},
        {"--help", {"--help"}},
        {"--print", {"--print"}},
        {"--set", {"--set", "label_spacing=9", "--set", "drive=e"}},
        {"--set with --print", {"--set=auto_label=Y", "--print"}},
        {"--dry-run", {"--dry-run", "--print", "--set", "security_level_0=Nobody"}},
        {"a text beyond ASCII", {"--set", "catalog_filename=\u00C7AT\u00C9"}},
        {"a value refused", {"--set", "label_spacing=300"}},
        {"an unknown name", {"--set", "spacing=3"}},
        {"an unknown option", {"--bogus"}},
        {"--set without a value", {"--set"}},
        {"--load of an empty standard input", {"--load", "-"}},
        {"--load of no file", {"--load", "nowhere.settings"}, true, false},
        {"no bvq.exe", {"--print"}, false, false},
        {"no such folder", {"-C", "nowhere", "--print"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliResult got[2];
        Bytes after[2];
        for (int windows = 0; windows < 2; ++windows) {
            TempDir dir;
            if (c.with_target) make_demo_target(dir.file("bvq.exe"));
            got[windows] =
                windows ? wine::run_cli(c.args, dir.path()) : run_cli(c.args, dir.path());
            if (c.with_target) after[windows] = read_bytes(dir.file("bvq.exe"));
        }
        EXPECT_EQ(got[1].status, got[0].status) << got[1].err;
        EXPECT_EQ(unix_lines(got[1].out), got[0].out);
        if (c.same_errors)
            EXPECT_EQ(unix_lines(got[1].err), got[0].err);
        else
            EXPECT_EQ(got[1].err.empty(), got[0].err.empty()) << got[1].err;
        EXPECT_EQ(after[1], after[0]) << "bvq.exe differs";
    }
}

TEST(WineCli, IntoAFolderWithANonAsciiName) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    const std::string folder = "Donn\u00E9es \u0424\u0430\u0439\u043B\u044B";
    ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    make_demo_target(dir.file(folder + "/bvq.exe"));
    const CliResult listed = wine::run_cli({"-C", folder, "--print"}, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(unix_lines(listed.out), run_cli({"-C", folder, "--print"}, dir.path()).out);
    const CliResult set = wine::run_cli({"-C", folder, "--set", "lines_per_page=77"}, dir.path());
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(region_is(read_bytes(dir.file(folder + "/bvq.exe")), target::LINES_PER_PAGE.offset,
                          {77, 0}));
}

TEST(WineCli, ALockAnotherProgramHoldsRefusesTheSet) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    {
        wine::LockHolder holder(dir.file("bvq.exe"), dir, 15000);
        ASSERT_TRUE(holder.holding());
        const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
        EXPECT_EQ(r.status, 75) << r.err;
        EXPECT_NE(r.err.find("locked by another program"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
    }
    // Once the other program has let go, the same set goes through.
    const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(region_is(read_bytes(dir.file("bvq.exe")), target::LABEL_SPACING.offset, {9}));
}

// A batch file run by wine's cmd in dir, with the cross build's bvqconfg.exe on the PATH
// as the README's examples take it to be.
CliResult run_batch(const TempDir& dir, const std::vector<std::string>& lines) {
    std::string batch =
        "@echo off\r\nset PATH=" + wine::windows_path(BVQ_WINDOWS_BUILD) + ";%PATH%\r\n";
    for (const std::string& line : lines) batch += line + "\r\n";
    write_bytes(dir.file("replay.bat"), to_bytes(batch));
    // cmd is wine's own: the prefix is the one the tests' runs of the program use.
    const char* prefix = std::getenv("WINEPREFIX");
    return run_cli(
        {"cmd", "/c", "replay.bat"}, dir.path(), false, BVQ_WINE_RUN,
        {"WINEPREFIX=" + std::string(prefix ? prefix : BVQ_WINDOWS_BUILD "/wineprefix")});
}

// The README's replay in cmd: lab1's --print saved by cmd's >, then read by --load, from
// the file and from cmd's <, gives lab2 every byte of lab1's settings, hostile or not.
TEST(WineCli, PrintedLinesLoadedInCmdGiveBackEveryByte) {
    SKIP_WITHOUT_WINE();
    // Files whose texts no form could type, which lab2 holds already (the form's rules
    // would refuse them as new values), and hostile values set as the form takes them.
    std::vector<std::vector<std::string>> files = hostile_files();
    files.push_back({});
    for (const std::vector<std::string>& hostile : files) {
        const bool typed = hostile.empty();
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("lab1").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("lab2").c_str(), 0755), 0);
        make_demo_target(dir.file("lab1/bvq.exe"), hostile);
        if (typed) {
            std::vector<std::string> set = {"-C", "lab1", "--set"};
            for (const std::string& v : hostile_typed_values()) set.push_back(v);
            ASSERT_EQ(run_cli(set, dir.path()).status, 0);
        }
        const Bytes lab1 = read_bytes(dir.file("lab1/bvq.exe"));
        std::vector<std::string> others = hostile;
        for (const char* o : {"--spacing", "9", "--lines", "12", "--auto", "1"})
            others.push_back(o);
        for (const char* load : {"--load lab1.settings", "--load - < lab1.settings"}) {
            SCOPED_TRACE(std::string(load) + (typed ? ", typed values" : ", hostile bytes"));
            make_demo_target(dir.file("lab2/bvq.exe"), others);
            ASSERT_NE(hex(read_bytes(dir.file("lab2/bvq.exe"))), hex(lab1));
            const CliResult r = run_batch(
                dir, {"bvqconfg -C lab1 --print > lab1.settings",
                      std::string("bvqconfg -C lab2 ") + load, "echo status %errorlevel%"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(unix_lines(r.out), "status 0\n");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_bytes(dir.file("lab1.settings")),
                      to_bytes(run_cli({"-C", "lab1", "--print"}, dir.path()).out));
            EXPECT_EQ(hex(read_bytes(dir.file("lab2/bvq.exe"))), hex(lab1));
        }
    }
}

// A bad line under cmd: the status a batch file sees, and bvq.exe as it was.
TEST(WineCli, ABadLineLoadedInCmdWritesNothing) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    write_bytes(dir.file("saved"), to_bytes("drive=\"D\"\r\nauto_label=Y\r\n"));
    const CliResult r = run_batch(dir, {"bvqconfg --load saved", "echo status %errorlevel%"});
    EXPECT_EQ(unix_lines(r.out), "status 64\n");
    EXPECT_EQ(lines_of(unix_lines(r.err)).at(0),
              "bvqconfg: saved:2: the value of auto_label is not in double quotes");
    EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
}

}  // namespace
}  // namespace e2e
