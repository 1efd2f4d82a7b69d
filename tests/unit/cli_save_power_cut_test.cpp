// --set against a power cut (power_cut.h): a cut before each change the run
// makes, every state the disk can be left in, and the next start on each:
// bvq.exe all old or all new, never old after a run that ended with 0; with
// every folder flush working and with each of them failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli_power_cut.h"
#include "power_cut.h"
#include "settings/settings.h"
#include "settings_fixture.h"

namespace {

using power_cut::Told;

const std::vector<std::string> PAIRS = {"drive=E", "lines_per_page=42", "catalog_filename=NEWCAT",
                                        "security_level_1=Zeta", "label_spacing=9"};

// --set with PAIRS on the file system in use: what it told, by its status and
// its last message.
Told set_run() {
    std::vector<std::string> args = {"--set"};
    args.insert(args.end(), PAIRS.begin(), PAIRS.end());
    return power_cut::run_command(args);
}

TEST(CliPowerCut, SetCutAtAnyPointLeavesAllOldOrAllNew) {
    const settings_test::TargetImage before;
    const power_cut::Disk initial = {{"bvq.exe", before.bytes}};
    // What a run that goes through makes of the settings.
    power_cut::Fs clean = power_cut::Fs::from(initial);
    power_cut::current = &clean;
    ASSERT_EQ(set_run(), Told::SAVED);
    power_cut::current = nullptr;
    const power_cut::Bytes old_settings = power_cut::settings_of(before.bytes);
    const power_cut::Bytes new_settings =
        power_cut::settings_of(clean.inodes.at(clean.names.at("bvq.exe")).data);
    ASSERT_NE(new_settings, old_settings);

    const power_cut::Variant variants[] = {
        {"every flush working", {}},
        {"the folder flush after the journal's creation failing", {1}},
        {"the folder flush after the journal's removal failing", {2}},
        {"every folder flush failing", {}, true},
    };
    for (const power_cut::Variant& v : variants) {
        power_cut::Tally tally;
        power_cut::every_cut(initial, old_settings, new_settings, v, set_run, tally);
        if (testing::Test::HasFailure()) break;
        // Five settings' own bytes and new ones, the journal's steps, the flushes.
        EXPECT_GT(tally.cuts, 12) << v.what;
        EXPECT_GT(tally.old_after, 0) << v.what;
    }
    platform::calls = platform::real_calls();
    settings::reset_program_state();
}

}  // namespace
