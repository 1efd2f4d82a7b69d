// A save into a disk image against its own death: --set and the form's F10 killed
// (SIGKILL, by strace's fault injection) at each system call they make; the next start
// with -C naming the image finds bvq.exe inside it, as mcopy reads it out, all old or
// all new, its directory entry's archive bit set only when new, no journal left beside
// the image, and the file system clean.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/images.h"
#include "e2e/program.h"
#include "e2e/strace_run.h"

namespace e2e {
namespace {

const char* const UNDONE_END = "holds its settings from before it.";

const std::vector<std::string> PAIRS = {"drive=E", "lines_per_page=42", "security_level_1=Zeta",
                                        "catalog_filename=NEWCAT"};

class Crash {
public:
    Crash() {
        make_demo_target(d.file("demo.exe"));
        image = images::make(d, images::KINDS[1], d.file("demo.exe"));
        before_image = read_bytes(image.path);
        before = images::take(d, image);
    }
    std::vector<std::string> set_args() const {
        std::vector<std::string> a = {"-C", image.argument, "--set"};
        a.insert(a.end(), PAIRS.begin(), PAIRS.end());
        return a;
    }
    // The next start, and what it finds: all old or all new, no journal, clean.
    void expect_next_start_whole() const {
        const CliResult next = run_cli({"-C", image.argument, "--print"}, d.path());
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(next.err.empty() ||
                    next.err.find(UNDONE_END) != std::string::npos ||
                    next.err.find("had not begun") != std::string::npos)
            << next.err;
        const Bytes now = images::take(d, image);
        EXPECT_TRUE(now == before || now == after) << "a mix of old and new settings";
        EXPECT_EQ(images::archived(d, image), now == after) << "the entry as the settings are";
        EXPECT_NE(access((image.path + "-journal").c_str(), F_OK), 0) << "a journal is left";
        EXPECT_EQ(images::fsck_problems(d, image), "");
    }
    TempDir d;
    images::Image image;
    Bytes before_image, before, after;
};

TEST(ImageCrash, SetKilledAtEachCallLeavesTheNextStartAllOldOrAllNew) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mattrib", "fsck.fat");
    Crash c;
    std::vector<std::string> clean = {"-f", "-o", c.d.file("log"), BVQ_BINARY};
    for (const std::string& a : c.set_args()) clean.push_back(a);
    const CliResult saved = run_cli(clean, c.d.path(), false, STRACE, untraced_env());
    ASSERT_EQ(saved.status, 0) << saved.err;
    c.after = images::take(c.d, c.image);
    ASSERT_NE(c.after, c.before);
    const std::map<std::string, int> counts = count_calls(c.d.file("log"));
    // Four settings' own bytes and new ones, the journal, its seal, the entry's two.
    ASSERT_GE(counts.at("pwrite64"), 12);

    int kills = 0, mixed_if_unguarded = 0;
    for (const auto& [call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            write_bytes(c.image.path, c.before_image);
            const CliResult r =
                run_cli(traced(call + ":signal=SIGKILL:when=" + std::to_string(n), c.set_args()),
                        c.d.path(), false, STRACE, untraced_env());
            if (r.status == 128 + SIGKILL) ++kills;
            const Bytes now = images::take(c.d, c.image);
            if (now != c.before && now != c.after) ++mixed_if_unguarded;
            c.expect_next_start_whole();
            if (testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(kills, 30);
    EXPECT_GT(mixed_if_unguarded, 0) << "the window the journal closes is really there";
}

TEST(ImageCrash, TheFormKilledAtEachCallOfItsSaveLeavesTheNextStartAllOldOrAllNew) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mattrib", "fsck.fat");
    const char* const CALLS[] = {"pwrite64", "fsync", "unlink"};
    Crash c;
    const auto run_form = [&](const std::string& inject) {
        return traced_form_edit(c.d.path(), inject, {"-C", c.image.argument});
    };
    ASSERT_EQ(run_form(""), 0);
    c.after = images::take(c.d, c.image);
    ASSERT_NE(c.after, c.before);

    int kills = 0;
    for (const char* call : CALLS) {
        const int count = std::string(call) == "pwrite64" ? 9 : 3;
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(n));
            write_bytes(c.image.path, c.before_image);
            const int status =
                run_form(std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n));
            EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
            if (status == 128 + SIGKILL) ++kills;
            c.expect_next_start_whole();
            if (testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(kills, 8);
}

}  // namespace
}  // namespace e2e
