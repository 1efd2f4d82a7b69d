// The form's save against a power cut (power_cut.h): a cut before each change
// the save makes, every state the disk can be left in, and the next start on
// each: bvq.exe all old or all new, never old after a save that said it saved;
// with every folder flush working, and with the one after the journal's
// creation, the one after its removal, or all of them failing. And the start
// that puts an interrupted save back, cut at each of its changes.
#include <cstdio>
#include <cstring>

#include "power_cut.h"
#include "settings_fixture.h"

using namespace settings_test;

namespace {

using power_cut::Told;

class PowerCutTest : public SettingsTest {
protected:
    // bvq.exe before, and what the form's edits make of its settings: new in
    // every one of them.
    void SetUp() override {
        SettingsTest::SetUp();
        before = TargetImage();
        TargetImage after = before;
        after.drive('Q').lines(-2).auto_label(7).spacing(200).catalog("NEWCAT");
        for (int i = 0; i < 4; ++i) after.level(i, "Level " + std::to_string(i) + " renamed");
        old_settings = power_cut::settings_of(before.bytes);
        new_settings = power_cut::settings_of(after.bytes);
    }
    // The form's load, its edits and F10's save, on the file system in use.
    Told form_save() {
        pc::machine().reset(&host);
        settings::reset_program_state();
        platform::calls = power_cut::calls();
        settings::load_settings();
        settings::TargetSettings& t = settings::target_settings;
        t.cataloging_drive = 'Q';
        t.lines_per_page = -2;
        t.auto_label = 7;
        t.label_spacing = 200;
        std::memset(t.catalog_filename, 0, sizeof t.catalog_filename);
        std::strcpy(t.catalog_filename, "NEWCAT");
        for (int i = 0; i < 4; ++i) {
            std::memset(t.security_level[i], 0, sizeof t.security_level[i]);
            std::strcpy(t.security_level[i], ("Level " + std::to_string(i) + " renamed").c_str());
        }
        host.key(' ');  // for a screen that waits for a key
        const int status = exit_status_of([] { settings::save_settings(); });
        target::release_save_signals();
        if (status == -1) return Told::SAVED;
        // The end of the program says which.
        return row(3) == "nothing was changed." ? Told::NOTHING_CHANGED : Told::OTHER;
    }
    void TearDown() override {
        platform::calls = platform::real_calls();
        SettingsTest::TearDown();
    }
    TargetImage before;
    power_cut::Bytes old_settings, new_settings;
};

const power_cut::Variant VARIANTS[] = {
    {"every flush working", {}},
    {"the folder flush after the journal's creation failing", {1}},
    {"the folder flush after the journal's removal failing", {2}},
    {"every folder flush failing", {}, true},
};

TEST_F(PowerCutTest, TheFormsSaveCutAtAnyPointLeavesAllOldOrAllNew) {
    for (const power_cut::Variant& v : VARIANTS) {
        power_cut::Tally tally;
        power_cut::every_cut({{"bvq.exe", before.bytes}}, old_settings, new_settings, v,
                             [&] { return form_save(); }, tally);
        if (HasFailure()) return;
        // The cuts came where they change something: some leave the old
        // settings, and unless the save stopped, some the new ones.
        EXPECT_GT(tally.cuts, 15) << v.what;
        EXPECT_GT(tally.old_after, 0) << v.what;
        if (v.failing_folder_flushes != std::vector<int>{1} && !v.every_folder_flush_fails) {
            EXPECT_GT(tally.new_after, 0) << v.what;
        }
        std::printf("%s: %d cuts, %d disks after them (%d old, %d new)\n", v.what, tally.cuts,
                    tally.disks, tally.old_after, tally.new_after);
    }
}

// A save cut after its new bytes were half written and none of them flushed;
// the start that puts the old bytes back is cut at each of its own changes,
// and the start after it finds the old settings every time.
TEST_F(PowerCutTest, TheStartThatPutsAnInterruptedSaveBackCutAtAnyPointLeavesItAllOld) {
    // The disks a cut before the save's flush of bvq.exe leaves, mixed ones among them.
    int cut_at = -1;
    for (int cut = 0; cut_at < 0; ++cut) {
        power_cut::Fs probe = power_cut::Fs::from({{"bvq.exe", before.bytes}});
        probe.cut_before = cut;
        power_cut::Fs at;
        probe.snapshot_into = &at;
        power_cut::current = &probe;
        try {
            form_save();
        } catch (const power_cut::Cut&) {
            // The last of the new bytes written, the file's flush next.
            const power_cut::Inode& target = at.inodes.at(at.names.at("bvq.exe"));
            if (power_cut::settings_of(target.data) == new_settings && !target.pending.empty())
                cut_at = cut;
        }
        power_cut::current = nullptr;
        ASSERT_LT(cut, 200);
        if (cut_at >= 0) {
            int mixed = 0;
            for (const power_cut::Disk& disk : at.disks_after_cut(7)) {
                if (!disk.count(target::TARGET_JOURNAL_NAME)) continue;
                const power_cut::Bytes now = power_cut::settings_of(disk.at("bvq.exe"));
                if (now == old_settings || now == new_settings) continue;
                ++mixed;
                power_cut::Tally tally;
                power_cut::every_cut(
                    disk, old_settings, old_settings, {"a start putting old bytes back", {}},
                    [] {
                        const target::RecoveryResult r = target::recover_target();
                        return r.status == target::RecoveryStatus::UNDONE ? Told::SAVED
                                                                          : Told::OTHER;
                    },
                    tally);
                if (HasFailure()) return;
                if (mixed == 5) break;
            }
            EXPECT_EQ(mixed, 5) << "mixed disks to start from";
        }
    }
}

}  // namespace
