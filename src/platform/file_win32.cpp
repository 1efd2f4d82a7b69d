// The platform's file calls on Windows: the target file's and the journal's
// calls over Win32 file handles (wide names, UTF-8 inside), reasons in the
// system's own words, and the folder change.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/system_message.h"
#include "host/utf16.h"
#include "platform/file.h"

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
static_assert(sizeof(Handle) >= sizeof(HANDLE));

namespace {

// --- names and codes ---------------------------------------------------------

std::wstring wide(const char* path) {
    const std::u16string w = host::utf8_to_utf16(path);
    return std::wstring(w.begin(), w.end());
}

HANDLE win(Handle h) {
    return reinterpret_cast<HANDLE>(h);
}

Error last_error() {
    const DWORD err = GetLastError();
    // A failed call that sets no code still failed.
    return err ? Error(err) : Error(ERROR_GEN_FAILURE);
}

// ERROR_ON_FOLDER, which not every set of headers names.
constexpr DWORD ERROR_ON_FOLDER = 336;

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

LockResult try_lock(Handle h, Error& err) {
    OVERLAPPED ov = at_offset(0);
    if (LockFileEx(win(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, ALL_LOW,
                   ALL_HIGH, &ov))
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

// --- the journal ------------------------------------------------------------

// A security descriptor that lets the user who runs the program, and nobody
// else, at the file: a journal others could change would tell the next start
// which bytes to write. Where the file system keeps no permissions (FAT), or
// the user cannot be found, the folder's own permissions apply.
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        const bool got = GetTokenInformation(token, TokenUser, user_, sizeof user_, &size);
        CloseHandle(token);
        if (!got) return;
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        if (!InitializeAcl(reinterpret_cast<ACL*>(acl_), sizeof acl_, ACL_REVISION) ||
            !AddAccessAllowedAce(reinterpret_cast<ACL*>(acl_), ACL_REVISION, FILE_ALL_ACCESS,
                                 sid) ||
            !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&sd_, TRUE, reinterpret_cast<ACL*>(acl_), FALSE) ||
            // Nothing inherited from the folder comes in beside it.
            !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        attrs_ = {sizeof attrs_, &sd_, FALSE};
        ready_ = true;
    }
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attrs_ : nullptr; }

private:
    alignas(8) unsigned char user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    alignas(8) unsigned char acl_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR sd_{};
    SECURITY_ATTRIBUTES attrs_{};
    bool ready_ = false;
};

Error create_new(const char* path, Handle& h) {
    const std::wstring name = wide(path);
    if (is_device_name(name)) return ERROR_FILE_EXISTS;
    OwnerOnly owner;
    // A link in the journal's place is something there, never followed. The
    // file may be removed while it is still open, as on POSIX.
    const HANDLE f = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 owner.attributes(), CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        const Error err = last_error();
        // A folder of that name, or a file being deleted, refuses the create
        // as a permission would; it is there all the same.
        if (err == ERROR_ACCESS_DENIED &&
            GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            return ERROR_FILE_EXISTS;
        return err;
    }
    h = reinterpret_cast<Handle>(f);
    return 0;
}

// The file system's answers when it cannot flush a folder: it keeps it as
// well as it can.
bool cannot_flush_folders(Error err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_INVALID_FUNCTION ||
           err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_PARAMETER;
}

Error flush_folder(const char* path) {
    std::wstring folder = wide(path);
    const size_t cut = folder.find_last_of(L"\\/");
    folder = cut == std::wstring::npos ? L"." : folder.substr(0, cut + 1);
    // A folder opens only with backup semantics; its flush needs write access.
    const HANDLE dir = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        const Error err = last_error();
        return cannot_flush_folders(err) ? 0 : err;
    }
    Error err = FlushFileBuffers(dir) ? 0 : last_error();
    if (cannot_flush_folders(err)) err = 0;
    CloseHandle(dir);
    return err;
}

Error read_whole(const char* path, void* buf, size_t max, size_t& got) {
    got = 0;
    const std::wstring name = wide(path);
    if (is_device_name(name)) return ERROR_BAD_DEVICE;
    const HANDLE f = CreateFileW(name.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) return last_error();
    // A link or anything but a plain file in the journal's place is not ours.
    Error err = 0;
    BY_HANDLE_FILE_INFORMATION fi;
    if (GetFileType(f) != FILE_TYPE_DISK)
        err = ERROR_BAD_DEVICE;
    else if (!GetFileInformationByHandle(f, &fi))
        err = last_error();
    else if (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        err = ERROR_CANT_ACCESS_FILE;
    else if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        err = ERROR_ON_FOLDER;
    for (int tries = 0; err == 0 && got < max; ++tries) {
        if (tries == CALL_TRIES) {
            err = ERROR_IO_DEVICE;
            break;
        }
        size_t r = 0;
        err = read_at(reinterpret_cast<Handle>(f), static_cast<char*>(buf) + got, max - got,
                      int64_t(got), r);
        if (r == 0) break;
        got += r;
    }
    CloseHandle(f);
    return err;
}

Error remove(const char* path) {
    const std::wstring name = wide(path);
    return DeleteFileW(name.c_str()) ? 0 : last_error();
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
    // In English first, as every other text of the program is; then in the
    // system's own language where English is not installed.
    for (const LANGID language :
         {LANGID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), LANGID(0)}) {
        wchar_t text[1024];
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, language, text, DWORD(std::size(text)), nullptr);
        if (n == 0) continue;
        const std::string tidy = host::tidy_system_message(
            host::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n)));
        if (!tidy.empty()) return tidy;
    }
    for (const OwnWords& own : OWN_WORDS)
        if (own.code == code) return own.text;
    char text[40];
    std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(code));
    return text;
}

Calls real_calls() {
    return {open_target, file_info,    read_at,    write_at,  make_room,
            try_lock,    flush,        get_times,  put_times, close,
            create_new,  flush_folder, read_whole, remove,    pause_ms};
}

Error change_directory(const char* path) {
    const std::wstring name = wide(path);
    // A device's name is a folder nowhere; the system would say so less clearly.
    if (is_device_name(name)) return ERROR_DIRECTORY;
    return SetCurrentDirectoryW(name.c_str()) ? 0 : last_error();
}

}  // namespace platform
