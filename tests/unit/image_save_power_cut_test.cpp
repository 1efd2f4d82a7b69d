// --set into a disk image against a power cut (power_cut.h): a floppy image
// made by mkfs.fat and mtools, with bvq.exe fragmented in a folder; a cut
// before each change the run makes, every state the image and its journal can
// be left in, and the next start on each: bvq.exe's settings and its
// directory entry all old or all new as the image reader reads them back,
// never old after a run that ended with 0, and no journal left.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "image_tools.h"
#include "cli_power_cut.h"
#include "power_cut.h"
#include "settings/settings.h"
#include "target/target.h"

namespace {

using namespace image_test;
using power_cut::Told;

const char* const IMAGE = "dos.img";
const char* const JOURNAL = "dos.img-journal";

const std::vector<std::string> PAIRS = {"drive=E", "lines_per_page=42", "catalog_filename=NEWCAT",
                                        "security_level_1=Zeta", "label_spacing=9"};

image::Location where_in_image() {
    image::Location l;
    l.in_image = true;
    l.image = IMAGE;
    l.folders = {"GAMES"};
    return l;
}

// bvq.exe inside the image as the reader finds it.
image::ImageFile open_inside(const Bytes& disk_image) {
    BufferReader reader(disk_image);
    const image::OpenResult r =
        image::open_file(reader, request_for(disk_image.size(), {"GAMES"}));
    EXPECT_FALSE(r.failure) << r.failure.text;
    return r.file;
}

// The settings of bvq.exe inside, and what its entry is: 0 as it was, 1 as a
// save leaves it (the archive bit set and a new date, nothing else), 2 neither.
Bytes entry_before;
Bytes settings_inside(const Bytes& disk_image) {
    const image::ImageFile f = open_inside(disk_image);
    Bytes file(f.length);
    BufferReader reader(disk_image);
    EXPECT_FALSE(image::read_file(reader, f, 0, file.data(), f.length));
    Bytes found = power_cut::settings_of(file);
    const Bytes entry(f.entry.bytes.begin(), f.entry.bytes.end());
    bool saved = entry != entry_before && entry[11] == (entry_before[11] | image::ATTR_ARCHIVE);
    for (size_t i = 0; i < entry.size(); ++i)
        if (i != 11 && (i < 22 || i >= 26)) saved = saved && entry[i] == entry_before[i];
    found.push_back(entry == entry_before ? 0 : saved ? 1 : 2);
    return found;
}

// --set with PAIRS into the image on the file system in use: what it told.
Told set_run() {
    std::vector<std::string> args = {"-C", std::string(IMAGE) + "::/games", "--set"};
    args.insert(args.end(), PAIRS.begin(), PAIRS.end());
    return power_cut::run_command(args);
}

// The next start on a disk: -C names the image, so its journal is looked at.
Bytes start_in_image(const power_cut::Disk& disk) {
    power_cut::Fs fs = power_cut::Fs::from(disk);
    power_cut::current = &fs;
    settings::reset_program_state();
    platform::calls = power_cut::calls();
    target::set_where(where_in_image());
    const target::RecoveryResult r = target::recover_target();
    EXPECT_TRUE(r.status == target::RecoveryStatus::NONE ||
                r.status == target::RecoveryStatus::UNDONE ||
                r.status == target::RecoveryStatus::TORN ||
                r.status == target::RecoveryStatus::FINISHED)
        << target::recovery_note(r);
    EXPECT_EQ(fs.names.count(JOURNAL), 0u) << "a journal left";
    const Bytes now = settings_inside(fs.inodes[fs.names.at(IMAGE)].data);
    power_cut::current = nullptr;
    return now;
}

TEST(ImageSavePowerCut, SetIntoAnImageCutAtAnyPointLeavesAllOldOrAllNew) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    TempDir dir;
    const std::string raw = dir.file("floppy.img");
    blank(raw, 360 * 1024);
    format(raw, FatFormat{12, 512, 1});
    make_demo(dir.file("bvq.exe"), 65536);
    put_file(raw, 0, "GAMES", dir.file("bvq.exe"), "BVQ.EXE", true);
    Bytes disk_image = read_bytes(raw);
    // An entry as an old copy leaves it: archive bit clear, dated 1995, so
    // that what a save makes of it shows.
    const image::ImageFile f = open_inside(disk_image);
    ASSERT_GT(f.extents.size(), 1u) << "fragmented";
    disk_image[f.entry.image_offset + 11] &= uint8_t(~image::ATTR_ARCHIVE);
    disk_image[f.entry.image_offset + 24] = 0xC1;  // 1995-06-01
    disk_image[f.entry.image_offset + 25] = 0x1E;
    entry_before.assign(disk_image.begin() + long(f.entry.image_offset),
                        disk_image.begin() + long(f.entry.image_offset + image::ENTRY_SIZE));
    const power_cut::Disk initial = {{IMAGE, disk_image}};

    // What a run that goes through makes of it.
    power_cut::Fs clean = power_cut::Fs::from(initial);
    power_cut::current = &clean;
    ASSERT_EQ(set_run(), Told::SAVED);
    power_cut::current = nullptr;
    const Bytes old_settings = settings_inside(disk_image);
    const Bytes new_settings = settings_inside(clean.inodes.at(clean.names.at(IMAGE)).data);
    ASSERT_EQ(old_settings.back(), 0);
    ASSERT_EQ(new_settings.back(), 1) << "the entry as DOS leaves a file written";
    ASSERT_NE(new_settings, old_settings);
    // Nothing else of the image changed: the settings' bytes and the entry's.
    const Bytes& saved = clean.inodes.at(clean.names.at(IMAGE)).data;
    size_t differing = 0;
    for (size_t i = 0; i < saved.size(); ++i) differing += saved[i] != disk_image[i];
    EXPECT_LE(differing, layout::TARGET_BYTES + 5);
    EXPECT_EQ(clean.names.count(JOURNAL), 0u);

    // A failed flush of the folder after the journal's creation stops the save.
    const power_cut::Variant variants[] = {
        {"every flush working", {}},
        {"the folder flush after the journal's creation failing", {1}},
        {"the folder flush after the journal's removal failing", {2}},
    };
    for (const power_cut::Variant& v : variants) {
        const bool saves = v.failing_folder_flushes != std::vector<int>{1};
        power_cut::Tally tally;
        power_cut::every_cut(initial, old_settings, new_settings, v, set_run, tally,
                             start_in_image);
        if (testing::Test::HasFailure()) break;
        EXPECT_GT(tally.cuts, 12) << v.what;
        EXPECT_GT(tally.old_after, 0) << v.what;
        if (saves) {
            EXPECT_GT(tally.new_after, 0) << v.what;
        }
    }
    platform::calls = platform::real_calls();
    settings::reset_program_state();
}

}  // namespace
