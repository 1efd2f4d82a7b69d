// The disk-image reader: finds a file inside a FAT file system in a disk image
// (a raw floppy or hard-disk image, a fixed or dynamic VHD) and says which of
// the image's bytes hold it, so that the file's own byte ranges can be read and
// written there in place. It reads through Reader only and writes nothing; it
// depends on no layer of the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace image {

// --- the image's bytes -----------------------------------------------------------

// Reads the image file: the platform file interface's read_at in the program,
// a buffer or a file in tests.
class Reader {
public:
    virtual ~Reader() = default;
    // Up to n bytes at offset into buf; got says how many, 0 at the end of the
    // file. A nonzero result is the platform's error code, handed back as it came.
    virtual int read_at(uint64_t offset, void* buf, size_t n, size_t& got) = 0;
};

// --- naming it --------------------------------------------------------------------

// What a path names, as the caller's file system says.
enum class PathKind : uint8_t { MISSING, FOLDER, REGULAR_FILE, OTHER };
using KindOf = std::function<PathKind(const std::string& path)>;

// Where -C points: a folder, or a folder inside an image (IMAGE::DIR, IMAGE@N::DIR).
struct Location {
    bool in_image = false;
    std::string folder;      // not in an image: the argument as it was given
    std::string image;       // in an image: the image file's path
    unsigned partition = 0;  // N of @N; 0 when none was given
    // The folders inside, from the root, with "." and ".." taken out; as typed.
    std::vector<std::string> folders;
};

// Reads `argument`: an existing folder is a folder, whatever its name holds.
// Otherwise the first "::" whose left side names an existing regular file
// splits it into IMAGE::DIR; when the left side is no file but ends in @N and
// the part before that is one, it is IMAGE@N::DIR. Anything else is a folder
// path (which the caller then finds missing). kind_of is the only thing it asks.
Location locate(std::string_view argument, const KindOf& kind_of);

// The path inside the image as messages show it: "\GAMES\BVQ.EXE".
std::string inner_path_text(const std::vector<std::string>& folders, std::string_view file);

// A name as a directory entry holds it: 8 bytes of name, 3 of extension, blank-padded.
using DosName = std::array<uint8_t, 11>;

struct NameResult {
    bool ok = false;
    DosName name{};
    const char* why = "";  // when not ok: what makes it no DOS name
};

// The entry form of an 8.3 name in the image's code page, upper-cased as DOS
// does for ASCII letters; bytes from 0x80 up are kept as they are.
NameResult dos_name(std::string_view name);

// --- opening the file inside ------------------------------------------------------

// What kind of trouble stopped the reader; text says it in a sentence fragment
// ("the FAT's chain for BVQ.EXE loops back to cluster 7").
enum class Problem : uint8_t {
    NONE,
    READ_FAILED,     // the reader gave an error: error holds its code
    FORMAT,          // another image format (qcow2, VDI, VMDK, ...), or one not supported
    NO_FILE_SYSTEM,  // no FAT file system where one was looked for
    DAMAGED,         // a structure contradicts itself or the image: nothing is written
    NOT_FOUND,       // a folder on the way, or the file, is not there
    NOT_WRITABLE,    // the file is there, but not all of its bytes are stored for writing in place
};

struct Failure {
    Problem problem = Problem::NONE;
    int error = 0;  // READ_FAILED: the reader's code
    std::string text;
    explicit operator bool() const { return problem != Problem::NONE; }
};

enum class Container : uint8_t { RAW, VHD_FIXED, VHD_DYNAMIC };
enum class FatType : uint8_t { FAT12, FAT16, FAT32 };

// A run of the file's bytes and where the image holds them.
struct Extent {
    uint32_t file_offset = 0;
    uint64_t image_offset = 0;
    uint32_t length = 0;
    bool operator==(const Extent&) const = default;
};

inline constexpr size_t ENTRY_SIZE = 32;
// DOS loads a program into 640 KiB; a file many times larger is no program of
// DOS's, and following its chain could take the whole FAT.
inline constexpr uint32_t MAX_FILE_LENGTH = 16u << 20;
inline constexpr uint8_t ATTR_READ_ONLY = 0x01;
inline constexpr uint8_t ATTR_ARCHIVE = 0x20;

// The file's directory entry as it was read: where it lies, what it holds, and
// what identifies it for the save's check.
struct DirectoryEntry {
    uint64_t image_offset = 0;
    std::array<uint8_t, ENTRY_SIZE> bytes{};
    uint32_t start_cluster = 0;
    uint32_t size = 0;
    uint8_t attributes = 0;
};

struct ImageFile {
    uint32_t length = 0;
    std::vector<Extent> extents;  // in file order, covering [0, length) exactly
    DirectoryEntry entry;
    // What the way there found.
    Container container = Container::RAW;
    unsigned partition = 0;  // the partition used, Linux's number; 0 on a disk without a table
    FatType fat = FatType::FAT12;
    uint32_t bytes_per_sector = 0;
    uint32_t cluster_bytes = 0;
};

struct Request {
    uint64_t image_length = 0;  // the image file's length now
    unsigned partition = 0;     // 0: the first FAT partition, or a disk with none
    std::vector<DosName> folders;
    DosName file{};
};

struct OpenResult {
    Failure failure;
    ImageFile file;  // when there is no failure
};

// Finds request.file in request.folders of the image, reading only the sectors
// on the way (the boot sector and partition tables, the FAT entries of the
// chains it follows, the directory sectors up to the entries it needs) and
// checks that the file's clusters cover its size and that all of its bytes can
// be written in place. Bounded in time whatever the image holds.
OpenResult open_file(Reader& reader, const Request& request);

// The image's byte ranges that hold [offset, offset + length) of the file, in
// file order; a range across two clusters (or VHD blocks) is two extents.
// The range must lie within the file.
std::vector<Extent> map_range(const ImageFile& file, uint32_t offset, uint32_t length);

// Reads [offset, offset + n) of the file through its mapping.
Failure read_file(Reader& reader, const ImageFile& file, uint32_t offset, void* buf, uint32_t n);

// --- closing a written file as DOS does -------------------------------------------

struct LocalTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
LocalTime local_time_now();

// The entry's bytes after DOS closes the file written: the write time and date
// set to `now` (two-second steps, years 1980 to 2107), the archive bit set,
// every other byte as it was.
std::array<uint8_t, ENTRY_SIZE> closed_entry(const DirectoryEntry& entry, const LocalTime& now);

}  // namespace image
