// -C's argument as a folder or a folder inside an image, the names messages
// give it, the image read through the platform's calls, and the settings'
// and the directory entry's places in it.
#include "where/where.h"

#include <cstdio>

#include "host/cp437.h"

namespace where {

namespace {

image::PathKind kind_of(const std::string& path) {
    const platform::OpenResult r =
        platform::calls.open_target(path.c_str(), platform::Access::READ);
    switch (r.failure) {
        case platform::OpenFailure::NONE:
            platform::calls.close(r.handle);
            return image::PathKind::REGULAR_FILE;
        case platform::OpenFailure::IS_DIRECTORY:
            return image::PathKind::FOLDER;
        case platform::OpenFailure::NOT_FOUND:
            return image::PathKind::MISSING;
        case platform::OpenFailure::NOT_REGULAR:
            return image::PathKind::OTHER;
        case platform::OpenFailure::IN_USE:
        case platform::OpenFailure::OTHER:
            break;
    }
    // A file that is there but cannot be read (its permission): taken as the
    // image, so that its own open says why.
    return image::PathKind::REGULAR_FILE;
}

// bvq.exe as DOS names it.
std::string dos_file_name() {
    std::string name = layout::TARGET_FILE_NAME;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return name;
}

const char* partition_suffix(const image::Location& l, char* buf, size_t n) {
    if (l.partition == 0) return "";
    std::snprintf(buf, n, "@%u", l.partition);
    return buf;
}

}  // namespace

image::Location resolve(const std::string& argument) {
    return image::locate(argument, kind_of);
}

std::string file_path(const image::Location& l) {
    return l.in_image ? l.image : std::string(layout::TARGET_FILE_NAME);
}

std::string describe(const image::Location& l) {
    if (!l.in_image) return layout::TARGET_FILE_NAME;
    char at[16];
    return l.image + partition_suffix(l, at, sizeof at) +
           "::" + image::inner_path_text(l.folders, dos_file_name());
}

std::string journal_path(const image::Location& l) {
    return file_path(l) + "-journal";
}

int HandleReader::read_at(uint64_t offset, void* buf, size_t n, size_t& got) {
    platform::Error err = 0;
    for (int tries = 0; tries < platform::CALL_TRIES; ++tries) {
        err = platform::calls.read_at(h_, buf, n, int64_t(offset), got);
        if (platform::error_kind(err) != platform::ErrorKind::INTERRUPTED) return err;
    }
    return err;
}

image::Failure dos_folders(const std::vector<std::string>& typed,
                           std::vector<image::DosName>& out) {
    out.clear();
    for (const std::string& name : typed) {
        std::string cp437;
        for (std::string_view rest = name; !rest.empty();) {
            const host::Utf8Char c = host::utf8_char(rest, true);
            const int code = c.cp < 0 ? -1 : host::cp437_from_unicode(char32_t(c.cp));
            if (code < 0)
                return image::Failure{image::Problem::NOT_FOUND, 0,
                                      "\"" + name + "\" holds a character that DOS names cannot"};
            cp437 += char(code);
            rest.remove_prefix(c.len);
        }
        const image::NameResult r = image::dos_name(cp437);
        if (!r.ok)
            return image::Failure{image::Problem::NOT_FOUND, 0,
                                  "\"" + name + "\" is no DOS name: " + r.why};
        out.push_back(r.name);
    }
    return {};
}

Places place_settings(platform::Handle h, int64_t length, const image::Location& location) {
    Places p;
    image::Request request;
    request.image_length = uint64_t(length);
    request.partition = location.partition;
    if ((p.failure = dos_folders(location.folders, request.folders))) return p;
    request.file = image::dos_name(dos_file_name()).name;
    HandleReader reader(h);
    image::OpenResult r = image::open_file(reader, request);
    if ((p.failure = std::move(r.failure))) return p;
    p.file = std::move(r.file);
    if (p.file.length < layout::TARGET_MIN_LENGTH) return p;
    for (size_t i = 0; i < layout::TARGET_FIELDS; ++i) {
        const layout::Place& place = layout::places[i];
        uint16_t at = uint16_t(layout::target_bytes_offset(i));
        for (const image::Extent& e : image::map_range(p.file, place.offset, place.width)) {
            p.ranges.push_back(Range{int64_t(e.image_offset), uint16_t(e.length), at, uint8_t(i)});
            at = uint16_t(at + e.length);
        }
    }
    return p;
}

std::vector<EntryPatch> closing_patches(const image::DirectoryEntry& entry,
                                        const image::LocalTime& now) {
    const std::array<uint8_t, image::ENTRY_SIZE> after = image::closed_entry(entry, now);
    std::vector<EntryPatch> patches;
    // The attribute byte, then the write time and date side by side.
    for (const auto& [from, width] : {std::pair<size_t, size_t>{11, 1}, {22, 4}}) {
        EntryPatch patch;
        patch.offset = int64_t(entry.image_offset + from);
        patch.old_bytes.assign(entry.bytes.begin() + std::ptrdiff_t(from),
                               entry.bytes.begin() + std::ptrdiff_t(from + width));
        patch.new_bytes.assign(after.begin() + std::ptrdiff_t(from),
                               after.begin() + std::ptrdiff_t(from + width));
        patches.push_back(std::move(patch));
    }
    return patches;
}

}  // namespace where
