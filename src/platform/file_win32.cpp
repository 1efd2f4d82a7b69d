// The platform's file calls on Windows: the target file's calls over Win32
// file handles (wide names, UTF-8 inside; the journal's are in
// journal_win32.cpp), reasons in the system's own words, and the folder change.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "host/system_message.h"
#include "host/utf16.h"
#include "platform/file.h"
#include "platform/win32.h"

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
static_assert(sizeof(Handle) >= sizeof(HANDLE));

// --- names and codes ---------------------------------------------------------

std::wstring wide(const char* path) {
    const std::u16string w = host::utf8_to_utf16(path);
    return std::wstring(w.begin(), w.end());
}

Error last_error() {
    const DWORD err = GetLastError();
    // A failed call that sets no code still failed.
    return err ? Error(err) : Error(ERROR_GEN_FAILURE);
}

namespace {

// Codes this file reports on its own, where an older system (or wine) has no
// words for them.
struct OwnWords {
    DWORD code;
    const char* text;
};
constexpr OwnWords OWN_WORDS[] = {
    {ERROR_FILE_READ_ONLY, "The file is read-only"},
    {ERROR_ON_FOLDER, "It is a folder, not a file"},
};

}  // namespace

// The names Windows keeps for devices in every folder, whatever the
// extension ("nul.txt" is the null device too) and with trailing blanks or
// a colon. Opening one would reach the device; some of them wait for it.
bool is_device_name(std::wstring_view path) {
    // The device namespace holds devices only.
    if (path.substr(0, 4) == L"\\\\.\\") return true;
    auto trim = [](std::wstring_view& s) {
        while (!s.empty() && (s.back() == L' ' || s.back() == L':')) s.remove_suffix(1);
    };
    trim(path);
    const size_t cut = path.find_last_of(L"\\/:");
    std::wstring_view name = cut == std::wstring_view::npos ? path : path.substr(cut + 1);
    name = name.substr(0, name.find(L'.'));
    trim(name);
    std::string upper;
    for (const wchar_t c : name) {
        if (c > 0x7F) return false;
        upper += char(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

namespace {

bool is_folder(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_read_only_file(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY) &&
           (attrs & FILE_ATTRIBUTE_READONLY);
}

OVERLAPPED at_offset(int64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    return ov;
}

int64_t from_filetime(const FILETIME& t) {
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

FILETIME to_filetime(int64_t v) {
    return {DWORD(uint64_t(v) & 0xFFFFFFFFu), DWORD(uint64_t(v) >> 32)};
}

// One call moves at most this much, so that a count always fits a DWORD.
constexpr size_t MAX_CALL_BYTES = size_t(1) << 30;

// --- the target file -------------------------------------------------------

OpenResult open_target(const char* path, Access access) {
    const std::wstring name = wide(path);
    if (is_device_name(name)) return {NO_HANDLE, OpenFailure::NOT_REGULAR, ERROR_BAD_DEVICE};
    // Others may go on reading and writing while we read, as on POSIX; while
    // we update, nobody may delete or rename the file under us.
    const bool update = access == Access::UPDATE;
    const DWORD rights = update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share = update ? FILE_SHARE_READ | FILE_SHARE_WRITE
                               : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE h = CreateFileW(name.c_str(), rights, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const Error err = last_error();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return {NO_HANDLE, OpenFailure::NOT_FOUND, err};
        // An editor or a backup tool holding the file without sharing it: in
        // use for now, as a lock is.
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION)
            return {NO_HANDLE, OpenFailure::IN_USE, err};
        // The system refuses a folder, and a file marked read-only, with the
        // same code as a missing permission; the user needs to hear which.
        if (err == ERROR_ACCESS_DENIED && is_folder(name))
            return {NO_HANDLE, OpenFailure::IS_DIRECTORY, ERROR_ON_FOLDER};
        if (err == ERROR_ACCESS_DENIED && update && is_read_only_file(name))
            return {NO_HANDLE, OpenFailure::OTHER, ERROR_FILE_READ_ONLY};
        return {NO_HANDLE, OpenFailure::OTHER, err};
    }
    // A pipe or a device under a name of its own is no file to change.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return {NO_HANDLE, OpenFailure::NOT_REGULAR, ERROR_BAD_DEVICE};
    }
    // Where the system lets an administrator (or wine's root) write a file
    // marked read-only, the mark still says the owner wants it kept.
    BY_HANDLE_FILE_INFORMATION fi;
    if (update && GetFileInformationByHandle(h, &fi) &&
        (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        CloseHandle(h);
        return {NO_HANDLE, OpenFailure::OTHER, ERROR_FILE_READ_ONLY};
    }
    return {reinterpret_cast<Handle>(h), OpenFailure::NONE, 0};
}

Error file_info(Handle h, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION fi;
    if (!GetFileInformationByHandle(win(h), &fi)) return last_error();
    info = {fi.dwVolumeSerialNumber, (uint64_t(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow,
            int64_t((uint64_t(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow)};
    return 0;
}

Error read_at(Handle h, void* buf, size_t n, int64_t offset, size_t& got) {
    got = 0;
    OVERLAPPED ov = at_offset(offset);
    DWORD done = 0;
    if (!ReadFile(win(h), buf, DWORD(n < MAX_CALL_BYTES ? n : MAX_CALL_BYTES), &done, &ov)) {
        // A read at an offset past the end says so instead of reading nothing.
        const Error err = last_error();
        return err == ERROR_HANDLE_EOF ? 0 : err;
    }
    got = done;
    return 0;
}

Error write_at(Handle h, const void* buf, size_t n, int64_t offset, size_t& put) {
    put = 0;
    OVERLAPPED ov = at_offset(offset);
    DWORD done = 0;
    if (!WriteFile(win(h), buf, DWORD(n < MAX_CALL_BYTES ? n : MAX_CALL_BYTES), &done, &ov))
        return last_error();
    put = done;
    return 0;
}

// Windows allocates no blocks in the middle of a file on request; writing the
// file's own bytes first, as the save does, allocates them just as well.
Error make_room(Handle, int64_t, int64_t) {
    return 0;
}

// The whole range a file can have, past its end too: it conflicts with every
// lock another program holds on any part of the file.
constexpr DWORD ALL_LOW = MAXDWORD, ALL_HIGH = MAXDWORD;

LockResult try_lock(Handle h, LockKind kind, Error& err) {
    OVERLAPPED ov = at_offset(0);
    const DWORD exclusive = kind == LockKind::EXCLUSIVE ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (LockFileEx(win(h), exclusive | LOCKFILE_FAIL_IMMEDIATELY, 0, ALL_LOW, ALL_HIGH, &ov))
        return LockResult::LOCKED;
    err = last_error();
    return err == ERROR_LOCK_VIOLATION ? LockResult::HELD : LockResult::FAILED;
}

Error flush(Handle h) {
    return FlushFileBuffers(win(h)) ? 0 : last_error();
}

Error get_times(Handle h, FileTimes& times) {
    FILETIME accessed, modified;
    if (!GetFileTime(win(h), nullptr, &accessed, &modified)) return last_error();
    times = {from_filetime(accessed), from_filetime(modified)};
    return 0;
}

Error put_times(Handle h, const FileTimes& times) {
    const FILETIME accessed = to_filetime(times.accessed), modified = to_filetime(times.modified);
    return SetFileTime(win(h), nullptr, &accessed, &modified) ? 0 : last_error();
}

Error close(Handle h) {
    // The system lets go of a lock some time after the close; others may
    // want it at once.
    OVERLAPPED ov = at_offset(0);
    UnlockFileEx(win(h), 0, ALL_LOW, ALL_HIGH, &ov);
    return CloseHandle(win(h)) ? 0 : last_error();
}

void pause_ms(unsigned ms) {
    Sleep(ms);
}

}  // namespace

// --- the interface -----------------------------------------------------------

ErrorKind error_kind(Error err) {
    switch (DWORD(err)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ErrorKind::NOT_FOUND;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return ErrorKind::EXISTS;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return ErrorKind::REFUSED;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return ErrorKind::IN_USE;
        default:
            // No call here is cut short by an event: they come on a thread
            // of their own.
            return ErrorKind::OTHER;
    }
}

Error io_error() {
    return ERROR_IO_DEVICE;
}

std::string error_text(Error err) {
    const DWORD code = DWORD(err);
    const char* own = nullptr;
    for (const OwnWords& o : OWN_WORDS)
        if (o.code == code) own = o.text;
    return host::windows_message(code, own);
}

unsigned lock_kinds() {
    return LOCKS_WIN32;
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
    c.create_new = win32::create_new;
    c.flush_folder = win32::flush_folder;
    c.open_journal = win32::open_journal;
    c.remove = win32::remove;
    c.random_bytes = win32::random_bytes;
    c.pause_ms = pause_ms;
    return c;
}

Error change_directory(const char* path) {
    const std::wstring name = wide(path);
    // A device's name is a folder nowhere; the system would say so less clearly.
    if (is_device_name(name)) return ERROR_DIRECTORY;
    return SetCurrentDirectoryW(name.c_str()) ? 0 : last_error();
}

}  // namespace platform
