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

// How messages name bvq.exe in it: "dos.img::\GAMES\BVQ.EXE", "hd.vhd@5::\BVQ.EXE".
std::string describe(const image::Location& location);

// The save's rollback journal beside the image: "dos.img-journal".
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

// The folders as DOS names: UTF-8 as typed to code page 437, then 8.3.
// A name that is none fails with NOT_FOUND and says why.
image::Failure dos_folders(const std::vector<std::string>& typed, std::vector<image::DosName>& out);

}  // namespace where
