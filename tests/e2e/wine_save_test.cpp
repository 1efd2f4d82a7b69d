// bvqconfg.exe's save under wine against another Windows program: a file held
// open without sharing (an editor, a backup tool) is in use, as a locked one
// is: --set ends with 75 and the form waits, says so and comes back, the edits
// kept; a journal in the way stops the save there too.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/wine_program.h"

namespace e2e {
namespace {

using keys::F10;

TEST(WineSave, AFileHeldWithoutSharingRefusesTheSetWith75) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    {
        wine::LockHolder holder(dir.file("bvq.exe"), dir, 15000, true);
        ASSERT_TRUE(holder.holding());
        const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
        EXPECT_EQ(r.status, 75) << r.err;
        EXPECT_NE(r.err.find("bvq.exe is locked by another program; nothing was read"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
    const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(region_is(read_bytes(dir.file("bvq.exe")), target::LABEL_SPACING.offset, {9}));
}

TEST(WineSave, F10OnAFileHeldWithoutSharingWaitsAndTheFormComesBack) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {"d"});
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(6, 27, 1) == "d"; }, "the edit"));
    {
        wine::LockHolder holder(run.target_path(), run.dir(), 15000, true);
        ASSERT_TRUE(holder.holding());
        press(s, {F10});
        EXPECT_TRUE(s.wait_for_row(1, "bvq.exe is in use by another program; waiting for it..."));
        ASSERT_TRUE(
            s.wait_for_row(1, "bvq.exe is in use by another program; nothing was written."));
        EXPECT_TRUE(run.target_unchanged());
    }
    press(s, {" "});
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
    press(s, {F10});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(region_is(run.target_now(), target::DRIVE.offset, {'D'}));
}

// A folder in the journal's place: the start says so, the save is refused.
TEST(WineSave, AFolderInTheJournalsPlaceStopsTheSet) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    std::filesystem::create_directory(dir.file("bvq.exe-journal"));
    const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
    EXPECT_EQ(r.status, 75) << r.err;
    EXPECT_NE(r.err.find("bvq.exe-journal is not this program's journal: a folder."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("bvq.exe-journal is in the way; nothing was written"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
}

}  // namespace
}  // namespace e2e
