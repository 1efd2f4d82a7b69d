// The save against its own death: the program killed (SIGKILL, by strace's fault
// injection) at each system call it makes, for --set and for the form; the next
// start finds bvq.exe all old or all new, never a mix, and leaves no journal. And a
// folder the journal cannot be written in: the save works and says it ran unguarded.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"
#include "e2e/strace_run.h"

namespace e2e {
namespace {

const char* const JOURNAL = "bvq.exe-journal";
const char* const UNDONE =
    "bvqconfg: An interrupted save was undone: bvq.exe holds its settings from before it.";
const char* const TORN =
    "bvqconfg: An interrupted save had not begun: its unfinished bvq.exe-journal was removed.";

// Four settings in four writes, so that a death between two of them would show.
const std::vector<std::string> PAIRS = {"drive=E", "lines_per_page=42", "security_level_1=Zeta",
                                        "catalog_filename=NEWCAT"};

std::vector<std::string> set_args() {
    std::vector<std::string> a = {"--set"};
    a.insert(a.end(), PAIRS.begin(), PAIRS.end());
    return a;
}

// What the next start must find, and does: all old or all new, no journal; told what it did.
void expect_next_start_whole(const std::string& dir, const Bytes& before, const Bytes& after) {
    const CliResult next = run_cli({"--print"}, dir);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(next.err.empty() || next.err == std::string(UNDONE) + "\n" ||
                next.err == std::string(TORN) + "\n")
        << next.err;
    const Bytes now = read_bytes(dir + "/bvq.exe");
    EXPECT_TRUE(now == before || now == after) << "a mix of old and new settings";
    struct stat st;
    EXPECT_NE(lstat((dir + "/" + JOURNAL).c_str(), &st), 0) << "a journal is left";
}

TEST(SaveCrash, SetKilledAtEachCallLeavesTheNextStartAllOldOrAllNew) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    TempDir d;
    make_demo_target(d.file("bvq.exe"));
    const Bytes before = read_bytes(d.file("bvq.exe"));
    // One save that goes through: the new file, and the calls to kill at.
    const CliResult clean = run_cli(
        {"-f", "-o", d.file("log"), BVQ_BINARY, "--set", PAIRS[0], PAIRS[1], PAIRS[2], PAIRS[3]},
        d.path(), false, STRACE, untraced_env());
    ASSERT_EQ(clean.status, 0) << clean.err;
    const Bytes after = read_bytes(d.file("bvq.exe"));
    ASSERT_NE(after, before);
    const std::map<std::string, int> counts = count_calls(d.file("log"));
    ASSERT_GE(counts.at("pwrite64"), 4);
    ASSERT_GE(counts.at("fsync"), 3) << "the journal's, its folder's and the file's";

    int kills = 0, mixed_if_unguarded = 0;
    for (const auto& [call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            write_bytes(d.file("bvq.exe"), before);
            const CliResult r =
                run_cli(traced(call + ":signal=SIGKILL:when=" + std::to_string(n), set_args()),
                        d.path(), false, STRACE, untraced_env());
            if (r.status == 128 + SIGKILL) ++kills;
            const Bytes now = read_bytes(d.file("bvq.exe"));
            if (now != before && now != after) ++mixed_if_unguarded;
            expect_next_start_whole(d.path(), before, after);
            if (testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(kills, 20);
    // The window the journal closes is really there.
    EXPECT_GT(mixed_if_unguarded, 0);
}

TEST(SaveCrash, TheFormKilledAtEachCallOfItsSaveLeavesTheNextStartAllOldOrAllNew) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    const char* const CALLS[] = {"pwrite64", "fsync", "unlink", "fallocate", "flock"};
    // The form types a new drive and a new first security level: two writes apart.
    const auto run_form = [](const TempDir& d, const std::string& inject) {
        return traced_form_edit(d.path(), inject, {});
    };
    TempDir d;
    make_demo_target(d.file("bvq.exe"));
    const Bytes before = read_bytes(d.file("bvq.exe"));
    ASSERT_EQ(run_form(d, ""), 0);
    const Bytes after = read_bytes(d.file("bvq.exe"));
    ASSERT_NE(after, before);

    int kills = 0, mixed_if_unguarded = 0;
    for (const char* call : CALLS) {
        // As often as a save makes the call, and once more: the kill then never comes.
        const int count = std::string(call) == "pwrite64" ? 20 : 3;
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(n));
            write_bytes(d.file("bvq.exe"), before);
            const int status =
                run_form(d, std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n));
            EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
            if (status == 128 + SIGKILL) ++kills;
            const Bytes now = read_bytes(d.file("bvq.exe"));
            if (now != before && now != after) ++mixed_if_unguarded;
            expect_next_start_whole(d.path(), before, after);
            if (testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(kills, 15);
    EXPECT_GT(mixed_if_unguarded, 0);
}

// A --set killed between two of its writes, then the form: the notice says the save was
// undone, before its key, and the form shows the old settings.
TEST(SaveCrash, TheFormSaysWithTheCopyNoticeThatAnInterruptedSaveWasUndone) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    RunOptions o;
    o.prepare = [](const TempDir& d) {
        // The four changing settings' own bytes, the journal's write, two new ones: then
        // the kill.
        const CliResult r = run_cli(traced("pwrite64:signal=SIGKILL:when=7", set_args()), d.path(),
                                    false, STRACE, untraced_env());
        EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
        EXPECT_EQ(access(d.file(JOURNAL).c_str(), F_OK), 0);
    };
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(run.wait_notice());
    EXPECT_TRUE(s.wait_for_row(6, std::string(UNDONE).substr(10)));
    EXPECT_EQ(run.target_now(), run.original()) << "undone before the key";
    s.send(" ");
    ASSERT_TRUE(run.wait_form());
    EXPECT_TRUE(screen_is(s, form_rows(demo_texts())));
    press(s, {keys::ESC});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(access(run.dir().file(JOURNAL).c_str(), F_OK), -1);
}

// The file may be written but the folder not: no journal can be made, and the save
// goes on as it would without one, saying so. It is the one case that does.
TEST(SaveCrash, AReadOnlyFolderSavesWithoutTheGuardAndSaysSo) {
    TempDir d;
    make_demo_target(d.file("bvq.exe"));
    ASSERT_EQ(chmod(d.file("bvq.exe").c_str(), 0666), 0);
    ASSERT_EQ(chmod(d.path().c_str(), 0555), 0);
    const CliResult r = run_cli({"--set", "drive=E"}, d.path(), true);
    chmod(d.path().c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "bvqconfg: bvq.exe was saved without its crash guard: its folder takes no "
              "bvq.exe-journal (Permission denied).\n");
    EXPECT_TRUE(region_is(read_bytes(d.file("bvq.exe")), target::DRIVE.offset, {'E'}));

    // The form says it after it ends, readable in the terminal.
    RunOptions o;
    o.session.unprivileged = true;
    o.target_mode = 0666;
    o.prepare = [](const TempDir& dir) { ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0); };
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    s.send("f");
    ASSERT_TRUE(
        s.wait_for([&] { return s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1) == "f"; }));
    press(s, {keys::F10});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(s.find_text("bvq.exe was saved without its crash guard")) << s.dump();
    chmod(run.dir().path().c_str(), 0755);
    EXPECT_TRUE(region_is(run.target_now(), target::DRIVE.offset, {'F'}));
}

}  // namespace
}  // namespace e2e
