// bvqconfg.exe's command line under wine, from a script: every option gives what the
// Linux program gives (output, status, the bytes of bvq.exe), -C into a folder with a
// non-ASCII name, and a lock another Windows program holds.
#include <sys/stat.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace e2e
