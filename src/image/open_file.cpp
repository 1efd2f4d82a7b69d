// The way to the file: the disk, its partition, the file system, the folders
// on the path, the file's entry and its cluster chain, mapped to the image's
// bytes and checked so that writing them changes the file and nothing else.
#include <algorithm>
#include <cstring>

#include "image/fat.h"

namespace image {

using namespace detail;

namespace {

struct Run {
    uint32_t first, count;  // consecutive clusters
};

std::string folder_text(const std::vector<DosName>& folders, size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) {
        text += '\\';
        text += name_text(folders[i]);
    }
    return text.empty() ? "\\" : text;
}

// The first cluster of a run that another run holds too; 0 when none.
uint32_t repeated(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.first < b.first; });
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i].first < runs[i - 1].first + runs[i - 1].count) return runs[i].first;
    return 0;
}

// The file's chain, as many clusters as its size needs and then its end.
Failure read_chain(Volume& v, uint32_t start, uint32_t size, const std::string& whose,
                   std::vector<Run>& runs) {
    if (size == 0) return {};
    if (size > MAX_FILE_LENGTH)
        return fail(Problem::DAMAGED,
                    "%s says it is %u bytes long, more than any DOS program (%u MiB)",
                    whose.c_str(), unsigned(size), unsigned(MAX_FILE_LENGTH >> 20));
    const uint64_t needed = (uint64_t(size) + v.cluster_bytes - 1) / v.cluster_bytes;
    if (needed > v.clusters)
        return fail(Problem::DAMAGED, "%s is larger (%u bytes) than the whole file system",
                    whose.c_str(), unsigned(size));
    if (!is_data_cluster(v, start))
        return fail(Problem::DAMAGED,
                    "the entry of %s starts at cluster %u, which is no data cluster", whose.c_str(),
                    unsigned(start));
    uint32_t cluster = start;
    for (uint64_t i = 0;; ++i) {
        if (!runs.empty() && runs.back().first + runs.back().count == cluster)
            ++runs.back().count;
        else
            runs.push_back(Run{cluster, 1});
        FatEntry next;
        if (Failure f = read_fat_entry(v, cluster, next)) return f;
        if (i + 1 == needed) {
            if (next.kind == FatEntry::END) return {};
            // A chain that comes back to a cluster never ends: say where it loops.
            if (const uint32_t again = repeated(runs))
                return fail(Problem::DAMAGED, "the chain of %s loops back to cluster %u",
                            whose.c_str(), unsigned(again));
            return fail(Problem::DAMAGED,
                        "the chain of %s goes on past the %llu clusters its size needs",
                        whose.c_str(), (unsigned long long)needed);
        }
        if (next.kind == FatEntry::END)
            return fail(
                Problem::DAMAGED,
                "the chain of %s ends after %llu clusters, shorter than its size (%u bytes) "
                "needs",
                whose.c_str(), (unsigned long long)(i + 1), unsigned(size));
        if (next.kind != FatEntry::NEXT) return chain_fault(v, next, cluster, whose);
        cluster = next.value;
    }
}

bool holds(const std::vector<Run>& runs, uint32_t cluster) {
    return std::any_of(runs.begin(), runs.end(), [&](const Run& r) {
        return cluster >= r.first && cluster - r.first < r.count;
    });
}

// No cluster of the file's is one of a folder on the way.
Failure check_unshared(const std::vector<Run>& runs, const std::vector<uint32_t>& folder_clusters,
                       const std::string& whose) {
    for (uint32_t c : folder_clusters)
        if (holds(runs, c))
            return fail(Problem::DAMAGED, "%s shares cluster %u with a folder on its path",
                        whose.c_str(), unsigned(c));
    return {};
}

OpenResult failed(Failure f) {
    OpenResult r;
    r.failure = std::move(f);
    return r;
}

Failure in_partition(Failure f, unsigned number) {
    if (f && number != 0) f.text = "partition " + std::to_string(number) + ": " + f.text;
    return f;
}

}  // namespace

OpenResult open_file(Reader& reader, const Request& request) {
    Disk disk;
    if (Failure f = open_disk(reader, request.image_length, disk)) return failed(std::move(f));
    Partition part;
    if (Failure f = find_volume(disk, request.partition, part)) return failed(std::move(f));
    Volume v;
    if (Failure f = open_volume(disk, part.start, part.number ? part.start + part.length : 0, v))
        return failed(in_partition(std::move(f), part.number));

    // The folders on the path, each found in the one before.
    std::vector<uint32_t> folder_clusters;
    uint32_t cluster = 0;
    Found found;
    for (size_t depth = 0; depth < request.folders.size(); ++depth) {
        const std::string in = folder_text(request.folders, depth);
        const std::string name = name_text(request.folders[depth]);
        if (Failure f = find_entry(v, cluster, request.folders[depth], in, found, folder_clusters))
            return failed(in_partition(std::move(f), part.number));
        if (!found.found)
            return failed(
                fail(Problem::NOT_FOUND, "there is no folder %s in %s", name.c_str(), in.c_str()));
        if (!(found.bytes[11] & ATTR_DIRECTORY))
            return failed(fail(Problem::NOT_FOUND, "%s in %s is a file, not a folder", name.c_str(),
                               in.c_str()));
        cluster = entry_cluster(v, found.bytes);
        if (!is_data_cluster(v, cluster))
            return failed(fail(Problem::DAMAGED,
                               "the folder %s starts at cluster %u, which is no data cluster",
                               folder_text(request.folders, depth + 1).c_str(), unsigned(cluster)));
    }
    const std::string in = folder_text(request.folders, request.folders.size());
    const std::string name = name_text(request.file);
    if (Failure f = find_entry(v, cluster, request.file, in, found, folder_clusters))
        return failed(in_partition(std::move(f), part.number));
    if (!found.found)
        return failed(fail(Problem::NOT_FOUND, "there is no %s in %s", name.c_str(), in.c_str()));
    if (found.bytes[11] & ATTR_DIRECTORY)
        return failed(fail(Problem::NOT_FOUND, "%s in %s is a folder", name.c_str(), in.c_str()));

    OpenResult r;
    ImageFile& file = r.file;
    file.container = disk.container;
    file.partition = part.number;
    file.fat = v.type;
    file.bytes_per_sector = v.bytes_per_sector;
    file.cluster_bytes = v.cluster_bytes;
    DirectoryEntry& entry = file.entry;
    std::memcpy(entry.bytes.data(), found.bytes, ENTRY_SIZE);
    entry.start_cluster = entry_cluster(v, found.bytes);
    entry.size = le32(found.bytes + 28);
    entry.attributes = found.bytes[11];
    file.length = entry.size;

    std::vector<Run> runs;
    if (Failure f = read_chain(v, entry.start_cluster, entry.size, name, runs))
        return failed(std::move(f));
    if (Failure f = check_unshared(runs, folder_clusters, name)) return failed(std::move(f));

    // The file's bytes, run by run; the last cluster only as far as the size.
    uint32_t done = 0;
    for (const Run& run : runs) {
        const uint64_t run_bytes = uint64_t(run.count) * v.cluster_bytes;
        const uint32_t n = uint32_t(std::min<uint64_t>(run_bytes, entry.size - done));
        if (Failure f = map_disk(disk, cluster_offset(v, run.first), n, done, file.extents))
            return failed(std::move(f));
        done += n;
    }
    std::vector<Extent> at_entry;
    if (Failure f = map_disk(disk, found.disk_offset, ENTRY_SIZE, 0, at_entry))
        return failed(std::move(f));
    if (at_entry.size() != 1)
        return failed(
            fail(Problem::DAMAGED, "the entry of %s is split in the image", name.c_str()));
    entry.image_offset = at_entry[0].image_offset;
    if (Failure f = check_blocks_unshared(disk)) return failed(std::move(f));
    return r;
}

std::vector<Extent> map_range(const ImageFile& file, uint32_t offset, uint32_t length) {
    std::vector<Extent> out;
    const uint64_t end = uint64_t(offset) + length;
    for (const Extent& e : file.extents) {
        const uint64_t e_end = uint64_t(e.file_offset) + e.length;
        if (e_end <= offset || e.file_offset >= end) continue;
        const uint32_t from = std::max(offset, e.file_offset);
        const uint32_t to = uint32_t(std::min(end, e_end));
        out.push_back(Extent{from, e.image_offset + (from - e.file_offset), to - from});
    }
    return out;
}

Failure read_file(Reader& reader, const ImageFile& file, uint32_t offset, void* buf, uint32_t n) {
    if (uint64_t(offset) + n > file.length)
        return fail(Problem::DAMAGED, "a read past the end of the file (%u bytes)",
                    unsigned(file.length));
    auto* p = static_cast<uint8_t*>(buf);
    for (const Extent& e : map_range(file, offset, n))
        if (Failure f = read_image(reader, UINT64_MAX, e.image_offset, p + (e.file_offset - offset),
                                   e.length))
            return f;
    return {};
}

}  // namespace image
