// The platform's file calls behind the target file and its journal, the save's
// signal hold, and the command line's folder change: one interface, with one
// implementation per platform (file_posix.cpp, file_win32.cpp), chosen by the
// build. Nothing here needs a platform header; no caller needs to know which
// one runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A platform error code: errno on POSIX, GetLastError() on Windows; 0 is none.
// Callers keep it to show error_text() and ask error_kind(), nothing more.
using Error = int;

// What the callers must tell apart among the codes.
enum class ErrorKind : uint8_t {
    OTHER,
    INTERRUPTED,  // the call was cut short by a signal: the same call may be tried again
    NOT_FOUND,    // no file (or folder on the way) of that name
    EXISTS,       // create_new: something of that name is there already
};
ErrorKind error_kind(Error err);

// The code for a write that goes on taking nothing, and for a step that the
// medium failed without a code of its own (EIO on POSIX).
Error io_error();

// The platform's own words for err (strerror on POSIX, FormatMessageW there),
// without a trailing full stop or line end, as UTF-8.
std::string error_text(Error err);

// An open file; NO_HANDLE when there is none.
using Handle = intptr_t;
inline constexpr Handle NO_HANDLE = -1;

enum class Access : uint8_t {
    READ,    // reading only
    UPDATE,  // reading and writing in place; never creating, truncating or appending
};

// Why open_target found no file to use.
enum class OpenFailure : uint8_t {
    NONE,          // opened
    NOT_FOUND,     // nothing of that name (or a link that leads nowhere)
    IS_DIRECTORY,  // a folder
    NOT_REGULAR,   // something that is no regular file: a FIFO, a device, a socket
    OTHER,         // refused for another reason (permission, read-only medium, ...): see err
};

struct OpenResult {
    Handle handle = NO_HANDLE;
    OpenFailure failure = OpenFailure::NONE;
    // With every failure a code whose error_text() says it in the platform's words
    // (ENOENT, EISDIR, ENXIO for NOT_REGULAR on POSIX).
    Error err = 0;
};

// Which file a handle is, and how long it is now. Two handles name the same
// file when volume and index are equal: device and inode on POSIX, the volume
// serial number and the file index on Windows.
struct FileInfo {
    uint64_t volume = 0;
    uint64_t index = 0;
    int64_t length = 0;
};

// A file's access and modification times in the platform's own units, only
// to be handed back to put_times (and kept in a journal) as they came.
struct FileTimes {
    int64_t accessed = 0;
    int64_t modified = 0;
};

enum class LockResult : uint8_t {
    LOCKED,  // this handle holds the file exclusively until it is closed
    HELD,    // another program holds a lock on the file (any kind the platform has)
    FAILED,  // the lock could not be taken for a reason of its own: see err
};

// How often a caller tries one call again (after an interruption, a short
// read or write) before it gives up: enough for every short write a field can
// take a byte at a time.
constexpr int CALL_TRIES = 64;

// The calls, one attempt of the system's call each; the callers own the
// retries (of an INTERRUPTED call, of a short read or write) and bound them
// by CALL_TRIES.
// Replaceable, so that tests can make any one of them fail in any way;
// target::reset_state() puts the real ones back.
struct Calls {
    // Opens the file at path, never creating it; only a regular file opens.
    // The open itself never waits (a FIFO without a writer, a device).
    OpenResult (*open_target)(const char* path, Access access);
    // Identity and length of the open file now.
    Error (*file_info)(Handle h, FileInfo& info);
    // Up to n bytes at offset: got says how many; 0 with no error at the end
    // of the file. May return fewer than asked for.
    Error (*read_at)(Handle h, void* buf, size_t n, int64_t offset, size_t& got);
    // Up to n bytes at offset: put says how many went in, which may be fewer
    // than asked for, 0 included, without an error.
    Error (*write_at)(Handle h, const void* buf, size_t n, int64_t offset, size_t& put);
    // Allocates the blocks under [offset, offset + length) without changing
    // the file's length, so that writing there cannot fail for want of room.
    // 0 where the file system cannot do it (writing the bytes then allocates
    // them just as well); an error only when there is no room or the medium fails.
    Error (*make_room)(Handle h, int64_t offset, int64_t length);
    // Tries once for the exclusive lock, never waiting: LOCKED, HELD when
    // another program holds any lock on the file that keeps us from it (on
    // POSIX a flock, a POSIX record lock, an open file description lock),
    // FAILED with err for any other reason (no locks left, a medium error).
    LockResult (*try_lock)(Handle h, Error& err);
    // Makes the file's data reach the disk.
    Error (*flush)(Handle h);
    Error (*get_times)(Handle h, FileTimes& times);
    // Puts back the access and modification times get_times gave.
    Error (*put_times)(Handle h, const FileTimes& times);
    // Closes h; the handle is gone whatever the result.
    Error (*close)(Handle h);

    // The journal: a small file of our own beside the target.
    // Creates path for writing only, exclusively (EXISTS when anything is
    // there, a link included), readable and writable by its owner only. The
    // journal is written at offset 0 through write_at and flushed with flush.
    Error (*create_new)(const char* path, Handle& h);
    // Makes the folder that holds path keep what was created in it or removed
    // from it, across a power cut. 0 where the platform has no such flush.
    Error (*flush_folder)(const char* path);
    // Reads the file at path from its start, up to max bytes (got says how
    // many); a longer file gives its first max. NOT_FOUND when there is none;
    // a link or anything but a regular file there is an error, never read.
    // The one call that reads on to the end itself, its retries bounded by
    // CALL_TRIES.
    Error (*read_whole)(const char* path, void* buf, size_t max, size_t& got);
    // Removes the file at path (never a folder).
    Error (*remove)(const char* path);

    // Waits ms milliseconds, between two tries at the lock; an interrupted
    // wait may end early.
    void (*pause_ms)(unsigned ms);
};
extern Calls calls;
Calls real_calls();

// Changes the working folder to path (UTF-8), for -C.
Error change_directory(const char* path);

// The save's signal hold. While held, every signal (console control event on
// Windows) that would end or stop the program waits, and one that comes is
// acted on at release; the faults a bug raises synchronously are never held.
// A write past the file size limit fails with an error instead of ending the
// program. Holds nest: each release puts back exactly what its hold found.
struct SignalState;
SignalState* hold_signals();
void release_signals(SignalState* state);

}  // namespace platform
