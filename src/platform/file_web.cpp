// The platform interface in a web page: the target file through the page's
// file handles (files.js: a folder the user picked, or a file opened and
// saved back as a download), the save's writes gathered there and committed
// all at once on its flush; the journal in the page's memory, since that
// commit is all or nothing by itself; the lock through the page's Web Locks.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {

namespace {

// Failures only a browser has, beyond the system's codes.
constexpr Error CHANGED_MEANWHILE = 0x10001;
constexpr Error NOT_READABLE = 0x10002;

// What files.js answers with, as negative numbers; see its FAILURES.
Error from_page(int failure) {
    switch (failure) {
        case -1:
            return ENOENT;
        case -2:
            return EACCES;
        case -3:
            return EISDIR;
        case -4:
            return CHANGED_MEANWHILE;
        case -5:
            return NOT_READABLE;
        case -6:
            return ENOSPC;
        case -7:
            return EROFS;
        case -9:
            return EEXIST;
        default:
            return EIO;
    }
}

// clang-format off
EM_ASYNC_JS(int, js_open, (const char* name, int update), {
    return await Module.page.files.open(UTF8ToString(name), update !== 0);
});
// info: the length, the last modification in milliseconds.
EM_ASYNC_JS(int, js_info, (int h, double* info), {
    const r = await Module.page.files.info(h);
    if (typeof r === "number") return r;
    HEAPF64[info >> 3] = r.size;
    HEAPF64[(info >> 3) + 1] = r.lastModified;
    return 0;
});
// The bytes are copied after the wait, into the heap as it is then.
EM_ASYNC_JS(int, js_read, (int h, uint8_t* buf, int n, double offset), {
    const r = await Module.page.files.read(h, n, offset);
    if (typeof r === "number") return r;
    HEAPU8.set(r, buf);
    return r.length;
});
EM_JS(int, js_write, (int h, const uint8_t* buf, int n, double offset), {
    return Module.page.files.write(h, HEAPU8.slice(buf, buf + n), offset);
});
EM_ASYNC_JS(int, js_lock, (int h), {
    return await Module.page.files.lock(h);
});
EM_ASYNC_JS(int, js_flush, (int h), {
    return await Module.page.files.flush(h);
});
EM_JS(void, js_close, (int h), {
    Module.page.files.close(h);
});
// A file of the folder beside the target, read whole (a journal another
// program left there): its length, or a failure; up to max bytes copied.
EM_ASYNC_JS(int, js_read_other, (const char* name, uint8_t* buf, int max), {
    const r = await Module.page.files.readOther(UTF8ToString(name), max);
    if (typeof r === "number") return r;
    HEAPU8.set(r.bytes.subarray(0, max), buf);
    return r.size;
});
EM_ASYNC_JS(int, js_change_directory, (const char* path), {
    return await Module.page.files.changeDirectory(UTF8ToString(path));
});
EM_ASYNC_JS(void, js_pause, (int ms), {
    await new Promise(resolve => setTimeout(resolve, ms));
});
// clang-format on

// --- the page's files -----------------------------------------------------------

OpenResult open_target(const char* path, Access access) {
    const int r = js_open(path, access == Access::UPDATE);
    if (r > 0) return {Handle(r), OpenFailure::NONE, 0};
    const Error err = from_page(r);
    if (err == ENOENT) return {NO_HANDLE, OpenFailure::NOT_FOUND, err};
    if (err == EISDIR) return {NO_HANDLE, OpenFailure::IS_DIRECTORY, err};
    return {NO_HANDLE, OpenFailure::OTHER, err};
}

// --- the journal, in the page's memory ------------------------------------------
// Its files live as long as the page's run; one of the same name in the
// picked folder (left by the program on a computer) is seen, never changed.

constexpr Handle FIRST_MEMORY_HANDLE = 0x40000000;
std::map<std::string, std::vector<uint8_t>> memory_files;
std::map<Handle, std::string> memory_handles;
Handle next_memory_handle = FIRST_MEMORY_HANDLE;

bool in_memory(Handle h) {
    return h >= FIRST_MEMORY_HANDLE;
}

// --- the calls --------------------------------------------------------------

Error file_info(Handle h, FileInfo& info) {
    if (in_memory(h)) {
        info = {0, uint64_t(h), int64_t(memory_files[memory_handles[h]].size())};
        return 0;
    }
    double got[2] = {0, 0};
    if (const int r = js_info(int(h), got)) return from_page(r);
    // The browser has no file identity: the file is the one loaded while its
    // length and its last modification are, and its bytes are compared besides.
    info = {uint64_t(got[0]), uint64_t(got[1]), int64_t(got[0])};
    return 0;
}

Error read_at(Handle h, void* buf, size_t n, int64_t offset, size_t& got) {
    got = 0;
    if (in_memory(h)) {
        const std::vector<uint8_t>& f = memory_files[memory_handles[h]];
        if (offset < int64_t(f.size())) {
            got = std::min(n, f.size() - size_t(offset));
            std::memcpy(buf, f.data() + offset, got);
        }
        return 0;
    }
    const int r = js_read(int(h), static_cast<uint8_t*>(buf), int(n), double(offset));
    if (r < 0) return from_page(r);
    got = size_t(r);
    return 0;
}

Error write_at(Handle h, const void* buf, size_t n, int64_t offset, size_t& put) {
    put = 0;
    if (in_memory(h)) {
        std::vector<uint8_t>& f = memory_files[memory_handles[h]];
        if (f.size() < size_t(offset) + n) f.resize(size_t(offset) + n);
        std::memcpy(f.data() + offset, buf, n);
        put = n;
        return 0;
    }
    const int r = js_write(int(h), static_cast<const uint8_t*>(buf), int(n), double(offset));
    if (r < 0) return from_page(r);
    put = n;
    return 0;
}

// The commit takes the bytes it writes or fails whole: no room to make.
Error make_room(Handle, int64_t, int64_t) {
    return 0;
}

// One kind of lock: the page's Web Lock is exclusive, readers' too, which
// keeps them from a save just as well (one page runs one program).
LockResult try_lock(Handle h, LockKind, Error& err) {
    const int r = js_lock(int(h));
    if (r == 0) return LockResult::LOCKED;
    if (r == 1) return LockResult::HELD;
    err = from_page(r);
    return LockResult::FAILED;
}

Error flush(Handle h) {
    if (in_memory(h)) return 0;
    const int r = js_flush(int(h));
    return r < 0 ? from_page(r) : 0;
}

Error get_times(Handle h, FileTimes& times) {
    if (in_memory(h)) return EINVAL;
    double got[2] = {0, 0};
    if (const int r = js_info(int(h), got)) return from_page(r);
    const int64_t ns = int64_t(got[1]) * 1000000;
    times = {ns, ns};
    return 0;
}

// A browser cannot set a file's times; a save that changed nothing never
// committed, so the file kept them anyway.
Error put_times(Handle, const FileTimes&) {
    return 0;
}

Error close(Handle h) {
    if (in_memory(h))
        memory_handles.erase(h);
    else
        js_close(int(h));
    return 0;
}

Error create_new(const char* path, Handle& h) {
    if (memory_files.count(path)) return EEXIST;
    uint8_t probe[1];
    const int r = js_read_other(path, probe, 0);
    if (r >= 0) return EEXIST;
    if (from_page(r) != ENOENT) return from_page(r);
    memory_files[path];
    h = next_memory_handle++;
    memory_handles[h] = path;
    return 0;
}

// The memory keeps what is created in it for the page's run.
Error flush_folder(const char*) {
    return 0;
}

// A journal in the page's memory is the page's own, as a journal of its own
// user's is on a computer. One that the program on a computer left in the
// folder cannot be sealed or removed from the page: it is there, and of no use
// here, so a start leaves it and no save runs past it.
Error open_journal(const char* path, Access, Handle, Handle& h, JournalFacts& facts) {
    h = NO_HANDLE;
    facts = {};
    if (auto it = memory_files.find(path); it != memory_files.end()) {
        facts.kind = PlaceKind::REGULAR;
        facts.links = 1;
        facts.owner_trusted = true;
        h = next_memory_handle++;
        memory_handles[h] = path;
        facts.info = {0, uint64_t(h), int64_t(it->second.size())};
        return 0;
    }
    uint8_t probe[1];
    const int r = js_read_other(path, probe, 0);
    return r >= 0 ? EACCES : from_page(r);
}

Error remove(const char* path) {
    if (memory_files.erase(path)) return 0;
    // The folder's own files are never removed from the page.
    uint8_t probe[1];
    const int r = js_read_other(path, probe, 0);
    return r >= 0 ? EACCES : from_page(r);
}

// The browser's own source (crypto.getRandomValues), 256 bytes at a time.
Error random_bytes(void* buf, size_t n) {
    for (size_t at = 0; at < n; at += 256)
        if (getentropy(static_cast<uint8_t*>(buf) + at, std::min<size_t>(256, n - at)) != 0)
            return EIO;
    return 0;
}

void pause_ms(unsigned ms) {
    js_pause(int(ms));
}

}  // namespace

ErrorKind error_kind(Error err) {
    switch (err) {
        case ENOENT:
            return ErrorKind::NOT_FOUND;
        case EEXIST:
            return ErrorKind::EXISTS;
        case EROFS:
            return ErrorKind::REFUSED;
        default:
            return ErrorKind::OTHER;
    }
}

Error io_error() {
    return EIO;
}

std::string error_text(Error err) {
    switch (err) {
        case CHANGED_MEANWHILE:
            return "Changed by another program while it was being saved";
        case NOT_READABLE:
            return "The browser can no longer read it: it was changed or moved";
        case EACCES:
            return "Permission denied by the browser";
        default:
            return std::strerror(err);
    }
}

// Another program's lock outside the browser is none that the page sees.
unsigned lock_kinds() {
    return 0;
}

Calls real_calls() {
    Calls c{};
    c.open_target = open_target;
    c.file_info = file_info;
    c.read_at = read_at;
    c.write_at = write_at;
    c.make_room = make_room;
    c.try_lock = try_lock;
    c.flush = flush;
    c.get_times = get_times;
    c.put_times = put_times;
    c.close = close;
    c.create_new = create_new;
    c.flush_folder = flush_folder;
    c.open_journal = open_journal;
    c.remove = remove;
    c.random_bytes = random_bytes;
    c.pause_ms = pause_ms;
    return c;
}

Error change_directory(const char* path) {
    const int r = js_change_directory(path);
    return r < 0 ? from_page(r) : 0;
}

}  // namespace platform
