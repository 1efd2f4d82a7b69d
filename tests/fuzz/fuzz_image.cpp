// Arbitrary disk images through the image reader (and arbitrary -C arguments
// through locate), checking after each what must always hold: reads stay in
// the image and bounded, and a file found maps to image bytes that hold it
// alone, its entry apart from them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/sparse_image.h"
#include "image/image.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The most a hostile image can make the reader read: two folders of DOS's
// largest size with a FAT sector for each of their clusters, a file of the
// largest size with one for each of its, and the tables on the way.
constexpr uint64_t READ_BOUND = 4 * (2u << 20) + (image::MAX_FILE_LENGTH / 512) * 4096 + (4u << 20);

void check_locate(const uint8_t* data, size_t size) {
    const std::string argument(reinterpret_cast<const char*>(data), size);
    // Files named by the argument's own first characters, so that splits are found.
    const std::string file = argument.substr(0, argument.size() / 2);
    const image::Location l = image::locate(argument, [&](const std::string& path) {
        return path == file ? image::PathKind::REGULAR_FILE : image::PathKind::MISSING;
    });
    if (!l.in_image) {
        if (l.folder != argument) broken("a folder path that is not the argument");
        return;
    }
    if (argument.compare(0, l.image.size(), l.image) != 0)
        broken("an image path that is no prefix");
    for (const std::string& f : l.folders) {
        if (f.empty() || f == "." || f == "..") broken("an empty, . or .. folder");
        if (f.find_first_of("/\\") != std::string::npos) broken("a separator in a folder");
        const image::NameResult n = image::dos_name(f);
        if (n.ok && (n.name[0] == ' ')) broken("a DOS name that starts blank");
    }
}

void check_file(sparse_image::Reader& reader, const sparse_image::Decoded& d,
                const image::ImageFile& f) {
    if (f.length > image::MAX_FILE_LENGTH) broken("a file past the largest length");
    uint64_t next = 0;
    std::vector<image::Extent> by_image = f.extents;
    for (const image::Extent& e : f.extents) {
        if (e.file_offset != next) broken("extents out of order or with a gap");
        if (e.length == 0) broken("an empty extent");
        if (e.image_offset + e.length > d.length) broken("an extent past the image");
        next += e.length;
    }
    if (next != f.length) broken("extents that do not cover the file");
    std::sort(by_image.begin(), by_image.end(), [](const image::Extent& a, const image::Extent& b) {
        return a.image_offset < b.image_offset;
    });
    const uint64_t entry = f.entry.image_offset;
    if (entry + image::ENTRY_SIZE > d.length) broken("an entry past the image");
    for (size_t i = 0; i < by_image.size(); ++i) {
        const image::Extent& e = by_image[i];
        if (i > 0 && by_image[i - 1].image_offset + by_image[i - 1].length > e.image_offset)
            broken("two parts of the file in the same image bytes");
        if (entry < e.image_offset + e.length && e.image_offset < entry + image::ENTRY_SIZE)
            broken("the entry inside the file's bytes");
    }
    if (f.entry.size != f.length) broken("an entry whose size is not the file's");

    uint8_t bytes[image::ENTRY_SIZE];
    size_t got = 0;
    reader.read_at(entry, bytes, sizeof bytes, got);
    if (got != sizeof bytes || !std::equal(bytes, bytes + got, f.entry.bytes.begin()))
        broken("an entry not where it is said to be");
    const auto closed = image::closed_entry(f.entry, image::LocalTime{1999, 12, 31, 23, 59, 58});
    for (size_t i = 0; i < closed.size(); ++i)
        if (closed[i] != f.entry.bytes[i] && i != 11 && (i < 22 || i > 25))
            broken("closing changes a byte DOS leaves alone");

    // Ranges across the first extents, read back through the mapping.
    const uint32_t n = std::min<uint32_t>(f.length, 8192);
    std::vector<uint8_t> buf(n);
    if (image::read_file(reader, f, 0, buf.data(), n)) broken("the file's bytes unreadable");
    if (f.extents.size() > 1) {
        const uint32_t split = f.extents[1].file_offset;
        const uint32_t from = split > 5 ? split - 5 : 0;
        const uint32_t length = std::min<uint32_t>(10, f.length - from);
        uint32_t sum = 0;
        for (const image::Extent& e : image::map_range(f, from, length)) sum += e.length;
        if (sum != length) broken("a mapped range of another length");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sparse_image::HEADER && (data[1] & sparse_image::LOCATE)) {
        check_locate(data + sparse_image::HEADER, size - sparse_image::HEADER);
        return 0;
    }
    const sparse_image::Decoded d = sparse_image::decode(data, size);
    sparse_image::Reader reader(d);
    image::Request request;
    request.image_length = d.length;
    request.partition = d.partition;
    if (d.flags & sparse_image::IN_GAMES) request.folders.push_back(image::dos_name("GAMES").name);
    request.file = image::dos_name("BVQ.EXE").name;
    const image::OpenResult r = image::open_file(reader, request);
    if (reader.past_end) broken("a read past the image's end");
    if (reader.bytes_read > READ_BOUND) broken("reading past the bound");
    if (r.failure) {
        if (r.failure.text.empty()) broken("a failure without words");
        return 0;
    }
    check_file(reader, d, r.file);
    if (std::getenv("BVQ_FUZZ_STATS"))
        std::fprintf(stderr, "opened: %u bytes in %zu extents, %llu bytes read\n", r.file.length,
                     r.file.extents.size(), (unsigned long long)reader.bytes_read);
    return 0;
}
