// Naming a folder inside an image: -C's argument against a made-up file
// system, DOS names, and the entry DOS leaves when it closes a written file.
#include <gtest/gtest.h>

#include <map>

#include "image/image.h"

namespace {

using image::Location;
using image::PathKind;

// What exists: everything else is missing.
const std::map<std::string, PathKind> FILES = {
    {"disk.img", PathKind::REGULAR_FILE}, {"dir/hd.vhd", PathKind::REGULAR_FILE},
    {"a::b", PathKind::FOLDER},           {"mail@home.img", PathKind::REGULAR_FILE},
    {"x.img@2", PathKind::REGULAR_FILE},  {"x.img", PathKind::REGULAR_FILE},
    {"c::d.img", PathKind::REGULAR_FILE}, {"fifo", PathKind::OTHER},
    {"games", PathKind::FOLDER},
};

PathKind kind_of(const std::string& path) {
    const auto it = FILES.find(path);
    return it == FILES.end() ? PathKind::MISSING : it->second;
}

struct LocateCase {
    const char* argument;
    bool in_image;
    const char* image;
    unsigned partition;
    std::vector<std::string> folders;
};

TEST(ImageLocation, ReadsTheArgumentAsAFolderOrAFolderInAnImage) {
    const LocateCase cases[] = {
        // Folders: existing ones whatever their name holds, and all that names no image.
        {"games", false, "", 0, {}},
        {"a::b", false, "", 0, {}},
        {"nowhere::GAMES", false, "", 0, {}},
        {"fifo::GAMES", false, "", 0, {}},
        {"::GAMES", false, "", 0, {}},
        {"disk.img", false, "", 0, {}},
        // The root, and the separators.
        {"disk.img::", true, "disk.img", 0, {}},
        {"disk.img::/", true, "disk.img", 0, {}},
        {"disk.img::\\", true, "disk.img", 0, {}},
        {"disk.img::GAMES", true, "disk.img", 0, {"GAMES"}},
        {"disk.img::/games/bvq/", true, "disk.img", 0, {"games", "bvq"}},
        {"disk.img::\\GAMES\\BVQ", true, "disk.img", 0, {"GAMES", "BVQ"}},
        {"disk.img::GAMES//./BVQ", true, "disk.img", 0, {"GAMES", "BVQ"}},
        {"disk.img::GAMES/../DOS", true, "disk.img", 0, {"DOS"}},
        {"disk.img::../..", true, "disk.img", 0, {}},
        {"dir/hd.vhd::GAMES", true, "dir/hd.vhd", 0, {"GAMES"}},
        // Partitions, and names that hold an @ or a :: of their own.
        {"dir/hd.vhd@5::GAMES", true, "dir/hd.vhd", 5, {"GAMES"}},
        {"disk.img@1::", true, "disk.img", 1, {}},
        {"disk.img@12::", true, "disk.img", 12, {}},
        {"mail@home.img::GAMES", true, "mail@home.img", 0, {"GAMES"}},
        {"mail@home.img@2::GAMES", true, "mail@home.img", 2, {"GAMES"}},
        {"x.img@2::GAMES", true, "x.img@2", 0, {"GAMES"}},  // the file of that exact name
        {"x.img@3::GAMES", true, "x.img", 3, {"GAMES"}},
        {"c::d.img::GAMES", true, "c::d.img", 0, {"GAMES"}},
        {"disk.img::GAMES::X", true, "disk.img", 0, {"GAMES::X"}},
        // No partition 0, no number past the last there can be, no sign.
        {"disk.img@0::", false, "", 0, {}},
        {"disk.img@260::", false, "", 0, {}},
        {"disk.img@+1::", false, "", 0, {}},
        {"disk.img@::", false, "", 0, {}},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const Location l = image::locate(c.argument, kind_of);
        EXPECT_EQ(l.in_image, c.in_image);
        if (c.in_image) {
            EXPECT_EQ(l.image, c.image);
            EXPECT_EQ(l.partition, c.partition);
            EXPECT_EQ(l.folders, c.folders);
        } else {
            EXPECT_EQ(l.folder, c.argument);
        }
    }
}

TEST(ImageLocation, ShowsThePathInsideAsDosDoes) {
    EXPECT_EQ(image::inner_path_text({}, ""), "\\");
    EXPECT_EQ(image::inner_path_text({}, "BVQ.EXE"), "\\BVQ.EXE");
    EXPECT_EQ(image::inner_path_text({"GAMES", "BVQ"}, "BVQ.EXE"), "\\GAMES\\BVQ\\BVQ.EXE");
    EXPECT_EQ(image::inner_path_text({"GAMES"}, ""), "\\GAMES");
}

std::string entry_form(const image::DosName& n) {
    return std::string(n.begin(), n.end());
}

TEST(ImageLocation, PutsDosNamesInTheirEntryForm) {
    const struct {
        const char* name;
        const char* entry;  // null: refused
    } cases[] = {
        {"bvq.exe", "BVQ     EXE"},
        {"BVQ.EXE", "BVQ     EXE"},
        {"Games", "GAMES      "},
        {"12345678.123", "12345678123"},
        {"a.b", "A       B  "},
        {"x.", "X          "},
        {"!#%&'()-.@^_", "!#%&'()-@^_"},
        {"~$`{}.~", "~$`{}   ~  "},
        {"\x82t\xe9.txt", "\x82T\xe9     TXT"},  // code page bytes kept as they are
        {"", nullptr},
        {".", nullptr},
        {".exe", nullptr},
        {"123456789", nullptr},
        {"bvq.exe1", nullptr},
        {"a.b.c", nullptr},
        {"with space", nullptr},
        {"a+b", nullptr},
        {"a*", nullptr},
        {"a?b", nullptr},
        {"a:b", nullptr},
        {"tab\there", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const image::NameResult r = image::dos_name(c.name);
        EXPECT_EQ(r.ok, c.entry != nullptr) << r.why;
        if (c.entry && r.ok) {
            EXPECT_EQ(entry_form(r.name), c.entry);
        }
        if (!c.entry) {
            EXPECT_STRNE(r.why, "");
        }
    }
}

TEST(ImageEntry, ClosingAWrittenFileSetsTheTimeTheDateAndTheArchiveBit) {
    image::DirectoryEntry e;
    for (size_t i = 0; i < e.bytes.size(); ++i) e.bytes[i] = uint8_t(0xA0 + i);
    e.bytes[11] = 0x01;  // read-only, kept
    const struct {
        image::LocalTime now;
        uint16_t time, date;
    } cases[] = {
        // 14:37:58 on 24 Mar 1994: hour 14, minute 37, 29 two-second steps; year 14.
        {{1994, 3, 24, 14, 37, 58}, 14 << 11 | 37 << 5 | 29, 14 << 9 | 3 << 5 | 24},
        {{1994, 3, 24, 14, 37, 59}, 14 << 11 | 37 << 5 | 29, 14 << 9 | 3 << 5 | 24},
        {{1980, 1, 1, 0, 0, 0}, 0, 1 << 5 | 1},
        {{2107, 12, 31, 23, 59, 58}, 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},
        // Outside DOS's dates: its first day, its last moment.
        {{1970, 6, 1, 12, 0, 0}, 0, 1 << 5 | 1},
        {{2200, 6, 1, 12, 0, 0}, 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},
        // A leap second.
        {{2016, 12, 31, 23, 59, 60}, 23 << 11 | 59 << 5 | 29, 36 << 9 | 12 << 5 | 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.year);
        const std::array<uint8_t, image::ENTRY_SIZE> after = image::closed_entry(e, c.now);
        EXPECT_EQ(after[22] | after[23] << 8, c.time);
        EXPECT_EQ(after[24] | after[25] << 8, c.date);
        EXPECT_EQ(after[11], 0x21);
        for (size_t i = 0; i < after.size(); ++i) {
            if (i != 11 && (i < 22 || i > 25)) {
                EXPECT_EQ(after[i], e.bytes[i]) << "byte " << i;
            }
        }
    }
}

TEST(ImageEntry, TheLocalTimeIsADate) {
    const image::LocalTime t = image::local_time_now();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
}

}  // namespace
