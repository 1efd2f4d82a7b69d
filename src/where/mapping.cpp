// What the file transaction writes and journals where bvq.exe is: the nine
// settings' places as the table gives them in a plain file, and as the image
// reader finds them in an image, with bvq.exe's directory entry after them.
#include "where/where.h"

namespace where {

namespace {

Mapping plain_file(int64_t length) {
    Mapping m;
    m.length = length;
    for (size_t i = 0; i < layout::TARGET_FIELDS; ++i) {
        const layout::Place& p = layout::places[i];
        m.ranges.push_back(Range{int64_t(p.offset), p.width,
                                 uint16_t(layout::target_bytes_offset(i)), uint8_t(i)});
    }
    return m;
}

Found found_of(image::Problem problem) {
    switch (problem) {
        case image::Problem::NONE:
            return Found::OK;
        case image::Problem::NOT_FOUND:
            return Found::NOT_FOUND;
        case image::Problem::READ_FAILED:
            return Found::READ_FAILED;
        default:
            return Found::REFUSED;
    }
}

}  // namespace

Mapping map_target(platform::Handle h, int64_t length, const image::Location& location) {
    if (!location.in_image) return plain_file(length);
    Places p = place_settings(h, length, location);
    Mapping m;
    m.in_image = true;
    if (p.failure) {
        m.found = found_of(p.failure.problem);
        m.err = p.failure.error;
        m.text = std::move(p.failure.text);
        return m;
    }
    m.length = p.file.length;
    m.entry = p.file.entry;
    // A file too short for the settings is refused as a plain one is, by its length.
    if (p.ranges.empty()) return m;
    m.ranges = std::move(p.ranges);
    // The entry's bytes after the settings', in the order DOS's patches give them.
    uint16_t at = uint16_t(layout::TARGET_BYTES);
    for (const EntryPatch& e : closing_patches(m.entry, image::LocalTime{})) {
        m.ranges.push_back(Range{e.offset, uint16_t(e.old_bytes.size()), at, ENTRY_PLACE});
        at = uint16_t(at + e.old_bytes.size());
    }
    return m;
}

std::array<uint8_t, ENTRY_BYTES> closing_bytes(const image::DirectoryEntry& entry,
                                               const image::LocalTime& now) {
    std::array<uint8_t, ENTRY_BYTES> bytes{};
    size_t at = 0;
    for (const EntryPatch& e : closing_patches(entry, now))
        for (uint8_t b : e.new_bytes)
            if (at < bytes.size()) bytes[at++] = b;
    return bytes;
}

}  // namespace where
