// Where bvq.exe is: in a folder, or inside a disk image (-C IMAGE::DIR). For
// an image, the places of the nine settings and of bvq.exe's directory entry
// among the image's bytes, found by the image reader through the platform's
// file calls, in the form the file transaction writes and journals ranges.
// It reads only; the transaction does every write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "layout/layout.h"
#include "platform/file.h"

namespace where {

// -C's argument read as image::locate reads it, each path asked of the
// platform by opening it for reading (and closing it again).
image::Location resolve(const std::string& argument);

// What the file transaction works on: bvq.exe in the working folder (a
// location not in an image: the plain file, the trivial where), or the one
// inside the image. The file it opens, locks and identifies: "bvq.exe", or
// the image.
std::string file_path(const image::Location& location);

// How messages name bvq.exe in it: "bvq.exe"; "dos.img::\GAMES\BVQ.EXE",
// "hd.vhd@5::\BVQ.EXE".
std::string describe(const image::Location& location);

// The save's rollback journal beside the file: "bvq.exe-journal"; beside the
// image, "dos.img-journal".
std::string journal_path(const image::Location& location);

// The image's bytes through the platform's read_at, each call tried again
// while interrupted, within platform::CALL_TRIES.
class HandleReader : public image::Reader {
public:
    explicit HandleReader(platform::Handle h) : h_(h) {}
    int read_at(uint64_t offset, void* buf, size_t n, size_t& got) override;

private:
    platform::Handle h_;
};

// One run of the image's bytes that holds a setting's bytes or part of them:
// where it lies in the image, where its bytes sit among the nine settings'
// bytes side by side (layout order), and which setting it belongs to.
struct Range {
    int64_t offset;
    uint16_t width;
    uint16_t at;
    uint8_t place;
    bool operator==(const Range&) const = default;
};

// A change DOS makes besides the settings: bytes of bvq.exe's directory entry.
struct EntryPatch {
    int64_t offset;
    std::vector<uint8_t> old_bytes, new_bytes;
};

struct Places {
    image::Failure failure;     // when not empty, nothing else is
    std::vector<Range> ranges;  // every setting, in layout order
    image::ImageFile file;      // its length, extents and directory entry
};

// bvq.exe in the folders of location inside the open image h, which is
// length bytes long, and its settings' places there. A file too short to hold
// them is refused as a plain file is: DAMAGED is never said of it, and the
// caller tells it by file.length < layout::TARGET_MIN_LENGTH.
Places place_settings(platform::Handle h, int64_t length, const image::Location& location);

// What DOS writes into the entry when it closes the file written: the
// attribute byte (archive set) and the write time and date, as two patches
// holding the old and the new bytes.
std::vector<EntryPatch> closing_patches(const image::DirectoryEntry& entry,
                                        const image::LocalTime& now);

// --- what the transaction writes and journals -------------------------------------

// The bytes of bvq.exe's directory entry that DOS changes when it closes the
// file written: the attribute byte, then the write time and date.
constexpr size_t ENTRY_BYTES = 5;
// The place the entry's ranges give as theirs: none of the settings.
constexpr uint8_t ENTRY_PLACE = uint8_t(layout::TARGET_FIELDS);

enum class Found : uint8_t {
    OK,
    NOT_FOUND,    // a folder on the way, or bvq.exe, is not in the image (text says which)
    REFUSED,      // the image reader refused the way there (text says why)
    READ_FAILED,  // reading the image failed: err is the platform's code, text says where
};

// The runs of the open file's bytes that a save writes and its journal
// records: the nine settings' (in layout order; at counts among their
// TARGET_BYTES bytes) and, inside an image, then the entry's two (at counts on
// from TARGET_BYTES, place is ENTRY_PLACE). What identifies bvq.exe there
// besides the file opened: inside an image its entry's place, its first
// cluster and its size, which is then its length.
struct Mapping {
    Found found = Found::OK;
    int err = 0;
    std::string text;
    std::vector<Range> ranges;
    int64_t length = 0;  // bvq.exe's: a file shorter than TARGET_MIN_LENGTH has no ranges
    bool in_image = false;
    image::DirectoryEntry entry;  // in an image
};

// The mapping of bvq.exe at location in the open file h, which is length
// bytes long: for a plain file the table's places as they stand, for an
// image the places the reader finds.
Mapping map_target(platform::Handle h, int64_t length, const image::Location& location);

// The bytes the entry's ranges hold once DOS has closed the file written now,
// in the ranges' order.
std::array<uint8_t, ENTRY_BYTES> closing_bytes(const image::DirectoryEntry& entry,
                                               const image::LocalTime& now);

// The folders as DOS names: UTF-8 as typed to code page 437, then 8.3.
// A name that is none fails with NOT_FOUND and says why.
image::Failure dos_folders(const std::vector<std::string>& typed, std::vector<image::DosName>& out);

}  // namespace where
