// -C DIR: the folder the program works in, for every option and for the form; and what the
// options do when bvq.exe there is missing, read-only, no regular file or locked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

constexpr int TARGET_FAILED = 1;
constexpr int CONFLICT = 75;

struct TargetCase {
    const char* name;
    // Puts something into the scratch folder; returns the -C argument.
    std::function<std::string(const TempDir&)> make;
    bool unprivileged;
    int print_status;
    int set_status;
    std::string message;  // in standard error where a status is not 0
};

std::string demo_in(const TempDir& d, mode_t mode) {
    make_demo_target(d.file("bvq.exe"));
    chmod(d.file("bvq.exe").c_str(), mode);
    return d.path();
}

const TargetCase TARGET_CASES[] = {
    {"MissingFolder", [](const TempDir& d) { return d.file("nowhere"); }, false, TARGET_FAILED,
     TARGET_FAILED, "-C "},
    {"FolderIsAFile",
     [](const TempDir& d) {
         write_bytes(d.file("plain"), {1, 2, 3});
         return d.file("plain");
     },
     false, TARGET_FAILED, TARGET_FAILED, "Not a directory"},
    {"NoTarget", [](const TempDir& d) { return d.path(); }, false, TARGET_FAILED, TARGET_FAILED,
     "/bvq.exe: No such file or directory"},
    {"TargetIsAFolder",
     [](const TempDir& d) {
         mkdir(d.file("bvq.exe").c_str(), 0755);
         return d.path();
     },
     false, TARGET_FAILED, TARGET_FAILED, "/bvq.exe: Is a directory"},
    {"TargetIsAFifo",
     [](const TempDir& d) {
         mkfifo(d.file("bvq.exe").c_str(), 0644);
         return d.path();
     },
     false, TARGET_FAILED, TARGET_FAILED, "/bvq.exe: not a regular file"},
    {"TargetIsADevice",
     [](const TempDir& d) {
         symlink("/dev/null", d.file("bvq.exe").c_str());
         return d.path();
     },
     false, TARGET_FAILED, TARGET_FAILED, "/bvq.exe: not a regular file"},
    {"TargetTooShort",
     [](const TempDir& d) {
         write_bytes(d.file("bvq.exe"), Bytes(0xDC00, 0x41));
         return d.path();
     },
     false, TARGET_FAILED, TARGET_FAILED, "/bvq.exe is too short"},
    // Readable but not writable: printed, and a set is refused with the reason.
    {"TargetReadOnly", [](const TempDir& d) { return demo_in(d, 0444); }, true, 0, TARGET_FAILED,
     "/bvq.exe: Permission denied"},
    {"TargetUnreadable", [](const TempDir& d) { return demo_in(d, 0000); }, true, TARGET_FAILED,
     TARGET_FAILED, "/bvq.exe: Permission denied"},
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class CliTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(CliTarget, EndsWithTheReasonAndLeavesTheFileAlone) {
    const TargetCase& c = GetParam();
    TempDir where, elsewhere;
    const std::string dir = c.make(where);
    const PathState before = path_state(where.file("bvq.exe"));
    Bytes bytes_before;
    if (before.exists && S_ISREG(before.mode) && geteuid() == 0)
        bytes_before = read_bytes(where.file("bvq.exe"));

    const CliResult printed = run_cli({"-C", dir, "--print"}, elsewhere.path(), c.unprivileged);
    EXPECT_EQ(printed.status, c.print_status) << printed.err;
    if (c.print_status != 0) {
        EXPECT_NE(printed.err.find(c.message), std::string::npos) << printed.err;
        EXPECT_EQ(printed.out, "");
    } else {
        EXPECT_EQ(lines_of(printed.out).size(), 9u) << printed.out;
    }

    const CliResult set =
        run_cli({"-C", dir, "--set", "drive=E"}, elsewhere.path(), c.unprivileged);
    EXPECT_EQ(set.status, c.set_status) << set.err;
    EXPECT_NE(set.err.find(c.message), std::string::npos) << set.err;
    // In a loop over many copies, every message says which one it is about.
    for (const CliResult* r : {&printed, &set}) {
        for (const std::string& line : lines_of(r->err))
            EXPECT_NE(line.find(dir), std::string::npos) << line;
    }
    // A dry run answers as the set itself would, a file it could not write included.
    const CliResult dry =
        run_cli({"-C", dir, "--dry-run", "--set", "drive=E"}, elsewhere.path(), c.unprivileged);
    EXPECT_EQ(dry.status, c.set_status) << dry.err;
    EXPECT_NE(dry.err.find(c.message), std::string::npos) << dry.err;
    EXPECT_EQ(path_state(where.file("bvq.exe")), before);
    if (!bytes_before.empty()) {
        EXPECT_EQ(hex(read_bytes(where.file("bvq.exe"))), hex(bytes_before));
    }
    // Nothing of bvq.exe's name appears where the program started.
    EXPECT_FALSE(path_state(elsewhere.file("bvq.exe")).exists);
}

INSTANTIATE_TEST_SUITE_P(Targets, CliTarget, testing::ValuesIn(TARGET_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Refusals, conflicts and a failed listing name the copy too, with each -C taken from the
// one before; a folder that cannot be entered is named as the joined path.
TEST(CliDirectory, EveryMessageNamesTheFolder) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("lab 2").c_str(), 0755), 0);
    make_demo_target(dir.file("lab 2/bvq.exe"));
    const std::string target = dir.path() + "/lab 2/bvq.exe";

    CliResult r = run_cli({"-C", dir.path(), "-C", "lab 2", "--set", "label_spacing=0",
                           "security_level_0=Caf\xC3\xA9"},
                          "/");
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{
                  "bvqconfg: " + target +
                      ": security_level_0: Printable character only field. (\"\xC3\xA9\" is "
                      "refused)",
                  "bvqconfg: " + target +
                      ": label_spacing: The label spacing value must be between 1 and 255 "
                      "(\"0\" is not)"}));

    r = run_cli({"-c", "exec \"$0\" -C \"$1\" --print > /dev/full", BVQ_BINARY, dir.file("lab 2")},
                "/", false, "/bin/sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bvqconfg: " + target + ": standard output: No space left on device\n");

    r = run_cli({"-C", dir.path(), "-C", "nowhere", "--print"}, "/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bvqconfg: -C \"" + dir.path() + "/nowhere\": No such file or directory\n");
}

// Another program holding the file's lock: the set waits a little, then gives up.
TEST(CliConflict, LockedTargetIsReportedAndNotWritten) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    support::RecordLockHolder holder(dir.file("bvq.exe"));
    ASSERT_TRUE(holder.locked());
    const CliResult r = run_cli({"--set", "drive=E"}, dir.path());
    EXPECT_EQ(r.status, CONFLICT) << r.err;
    EXPECT_NE(r.err.find("locked by another program"), std::string::npos) << r.err;
    // A signal while it waits for the lock ends it once it has said so.
    const CliResult stopped =
        run_cli({"--preserve-status", "-s", "TERM", "0.5", BVQ_BINARY, "--set", "drive=E"},
                dir.path(), false, "/usr/bin/timeout");
    holder.release();
    EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
    EXPECT_NE(stopped.err.find("locked by another program"), std::string::npos) << stopped.err;
    EXPECT_EQ(hex(read_bytes(dir.file("bvq.exe"))), hex(before));
}

// A signal that arrives in the middle of the writes waits for the save, which then ends as
// a save ends; one that arrives while another program holds the lock ends the program after
// the message, with nothing written.
TEST(CliSignals, ASignalDuringTheSaveWaitsForIt) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        make_demo_target(dir.file("bvq.exe"));
        const Bytes before = read_bytes(dir.file("bvq.exe"));
        const char* asan = std::getenv("ASAN_OPTIONS");
        const CliResult r =
            run_cli({"--set", "drive=D", "security_level_3=Last"}, dir.path(), false, {},
                    {std::string("LD_PRELOAD=") + BVQ_SIGNAL_SHIM,
                     "BVQ_RAISE_IN_PWRITE=" + std::to_string(sig),
                     std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") +
                         "verify_asan_link_order=0"});
        EXPECT_EQ(r.status, 0) << r.err;
        const Bytes after = read_bytes(dir.file("bvq.exe"));
        EXPECT_TRUE(only_ranges_differ(before, after, {target::DRIVE, target::SECURITY_LEVEL[3]}));
        EXPECT_TRUE(region_is(after, target::DRIVE.offset, {'D'}));
        EXPECT_TRUE(
            region_is(after, target::SECURITY_LEVEL[3].offset, Bytes{'L', 'a', 's', 't', ' '}));
    }
}

// With -C alone the form runs on the file in that folder, from anywhere.
TEST(CliDirectory, FormWorksOnTheFileInTheFolder) {
    TempDir where, elsewhere;
    make_demo_target(where.file("bvq.exe"), {"--drive", "Q"});
    make_demo_target(elsewhere.file("bvq.exe"), {"--drive", "R"});
    const Bytes theirs = read_bytes(elsewhere.file("bvq.exe"));
    const Bytes before = read_bytes(where.file("bvq.exe"));
    SessionOptions o;
    o.cwd = elsewhere.path();
    Session s({BVQ_BINARY, "-C", where.path()}, o);
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(4) == texts::NOTICE_PROMPT; }, "notice"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(6, 27, 1) == "Q"; }, "form with drive Q"));
    press(s, {"s", keys::F10});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    const Bytes after = read_bytes(where.file("bvq.exe"));
    EXPECT_TRUE(only_ranges_differ(before, after, target::all_settings()));
    EXPECT_TRUE(region_is(after, target::DRIVE.offset, {'S'}));
    EXPECT_EQ(hex(read_bytes(elsewhere.file("bvq.exe"))), hex(theirs));
}

}  // namespace
}  // namespace e2e
