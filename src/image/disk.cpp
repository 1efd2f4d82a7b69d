// The image file's format, told from its first and last bytes, and the disk
// it holds: a raw image's bytes are the disk's; VHDs are in vhd.cpp.
#include "image/disk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace image::detail {

Failure fail(Problem problem, const char* format, ...) {
    char text[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return Failure{problem, 0, text};
}

Failure read_image(Reader& reader, uint64_t image_length, uint64_t offset, void* buf, size_t n) {
    if (offset > image_length || n > image_length - offset)
        return fail(Problem::DAMAGED, "the image ends at byte %llu, before byte %llu that it needs",
                    (unsigned long long)image_length, (unsigned long long)(offset + n));
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        size_t got = 0;
        if (const int err = reader.read_at(offset, p, n, got)) {
            Failure f = fail(Problem::READ_FAILED, "the image could not be read at byte %llu",
                             (unsigned long long)offset);
            f.error = err;
            return f;
        }
        // A file that is shorter now than it was said to be.
        if (got == 0 || got > n)
            return fail(Problem::DAMAGED,
                        "the image ends at byte %llu, before byte %llu that it needs",
                        (unsigned long long)offset, (unsigned long long)(offset + n));
        p += got;
        offset += got;
        n -= got;
    }
    return {};
}

namespace {

struct Magic {
    size_t at;
    const char* bytes;
    size_t length;
    const char* format;
};

// Formats that keep the disk's sectors somewhere of their own choosing. The
// qcow version decides its name below.
const Magic OTHER_FORMATS[] = {
    {0, "QFI\xfb", 4, "qcow2"},
    {0, "KDMV", 4, "VMDK"},
    {0, "COWD", 4, "VMDK"},
    {0, "# Disk DescriptorFile", 21, "VMDK descriptor"},
    {0x40, "\x7f\x10\xda\xbe", 4, "VDI"},
    {0, "vhdxfile", 8, "VHDX"},
    {0, "QED\0", 4, "QED"},
    {0, "WithoutFreeSpace", 16, "Parallels"},
    {0, "WithouFreSpacExt", 16, "Parallels"},
    {0, "Bochs Virtual HD Image", 22, "Bochs growing"},
};

Failure refuse_format(const char* format) {
    return fail(Problem::FORMAT,
                "it is a %s image, which bvqconfg cannot edit in place; "
                "qemu-img convert -O raw makes a raw image of it that it can",
                format);
}

}  // namespace

Failure open_disk(Reader& reader, uint64_t image_length, Disk& disk) {
    disk = Disk{};
    disk.reader = &reader;
    disk.image_length = image_length;
    disk.length = image_length;

    uint8_t head[512] = {};
    const size_t head_length = image_length < sizeof head ? size_t(image_length) : sizeof head;
    if (Failure f = read_image(reader, image_length, 0, head, head_length)) return f;
    for (const Magic& m : OTHER_FORMATS) {
        if (m.at + m.length > head_length || std::memcmp(head + m.at, m.bytes, m.length) != 0)
            continue;
        if (std::strcmp(m.format, "qcow2") == 0 && head_length >= 8 && be32(head + 4) == 1)
            return refuse_format("qcow");
        return refuse_format(m.format);
    }

    // A VHD keeps its footer in the last 512 bytes; a dynamic one a copy at the start.
    if (image_length >= VHD_SECTOR) {
        uint8_t footer[VHD_SECTOR];
        if (Failure f =
                read_image(reader, image_length, image_length - VHD_SECTOR, footer, sizeof footer))
            return f;
        if (std::memcmp(footer, "conectix", 8) == 0) return open_vhd(disk, footer);
    }
    if (head_length >= 8 && std::memcmp(head, "conectix", 8) == 0)
        return fail(Problem::DAMAGED,
                    "it is a VHD whose footer at its end is missing or damaged (the file may "
                    "be cut short)");
    return {};
}

Failure read_disk(Disk& disk, uint64_t offset, void* buf, size_t n) {
    if (offset > disk.length || n > disk.length - offset)
        return fail(Problem::DAMAGED, "%s ends at byte %llu, before byte %llu that it needs",
                    disk.container == Container::RAW ? "the image" : "the VHD's disk",
                    (unsigned long long)disk.length, (unsigned long long)(offset + n));
    if (disk.container == Container::VHD_DYNAMIC)
        return read_vhd(disk, offset, static_cast<uint8_t*>(buf), n);
    // A raw image and a fixed VHD hold the disk from their first byte on.
    return read_image(*disk.reader, disk.image_length, offset, buf, n);
}

Failure map_disk(Disk& disk, uint64_t offset, uint32_t n, uint32_t file_offset,
                 std::vector<Extent>& out) {
    if (offset > disk.length || n > disk.length - offset)
        return fail(Problem::DAMAGED,
                    "the file's clusters lie past the end of the disk (byte %llu of %llu): "
                    "the image may be cut short",
                    (unsigned long long)(offset + n), (unsigned long long)disk.length);
    if (disk.container == Container::VHD_DYNAMIC) return map_vhd(disk, offset, n, file_offset, out);
    if (n > 0) {
        // Consecutive clusters are one run of the image's bytes.
        if (!out.empty() && out.back().image_offset + out.back().length == offset &&
            out.back().file_offset + out.back().length == file_offset)
            out.back().length += n;
        else
            out.push_back(Extent{file_offset, offset, n});
    }
    return {};
}

}  // namespace image::detail
