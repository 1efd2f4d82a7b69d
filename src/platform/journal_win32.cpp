// The platform's journal calls on Windows: a file of the user's own beside
// the target, what is in its place and whose it is, its folder's flush, and
// the nonce's randomness.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <ntsecapi.h>

#include <string>

#include "platform/file.h"
#include "platform/win32.h"

namespace platform::win32 {

namespace {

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

}  // namespace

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

namespace {

// The file system's answers when it cannot flush a folder: it keeps it as
// well as it can.
bool cannot_flush_folders(Error err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_INVALID_FUNCTION ||
           err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_PARAMETER;
}

}  // namespace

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

namespace {

// The user running the program, as a SID in a buffer of its own.
struct UserSid {
    alignas(8) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID sid = nullptr;
    UserSid() {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
            sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
        CloseHandle(token);
    }
};

// A file's owner and its permissions, freed with the object.
struct Security {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool got = false;
    explicit Security(HANDLE f) {
        got = GetSecurityInfo(f, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd) == ERROR_SUCCESS;
    }
    ~Security() {
        if (sd) LocalFree(sd);
    }
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;
};

constexpr ACCESS_MASK WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE |
                                     GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE;

// Whether anybody but the owner, the user running us and the system's own
// accounts (which may write anything anyway) is let write the file.
bool others_may_write(const Security& s, PSID user) {
    if (!s.dacl) return true;  // no permissions: everybody may
    for (DWORD i = 0; i < s.dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(s.dacl, i, &ace)) return true;
        const ACE_HEADER* head = static_cast<const ACE_HEADER*>(ace);
        if (head->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (!(allowed->Mask & WRITE_RIGHTS)) continue;
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((s.owner && EqualSid(sid, s.owner)) || (user && EqualSid(sid, user)) ||
            IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            continue;
        return true;
    }
    return false;
}

// Who owns the journal, and who else may write it. Where the volume keeps no
// permissions (FAT), anybody may write any file there, bvq.exe too: the
// journal is as much to be trusted as the file it is for.
void security_facts(HANDLE f, Handle target, JournalFacts& facts) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(f, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        !(flags & FILE_PERSISTENT_ACLS)) {
        facts.owner_trusted = true;
        facts.others_may_write = false;
        return;
    }
    const Security journal(f);
    if (!journal.got || !journal.owner) return;  // neither trusted nor safe
    const UserSid user;
    bool trusted = user.sid && EqualSid(journal.owner, user.sid);
    if (!trusted && target != NO_HANDLE) {
        const Security of_target(win(target));
        trusted = of_target.got && of_target.owner && EqualSid(journal.owner, of_target.owner);
    }
    facts.owner_trusted = trusted;
    facts.others_may_write = others_may_write(journal, user.sid);
}

}  // namespace

Error open_journal(const char* path, Access access, Handle target, Handle& h,
                   JournalFacts& facts) {
    h = NO_HANDLE;
    facts = {};
    const std::wstring name = wide(path);
    if (is_device_name(name)) {
        facts.kind = PlaceKind::NOT_REGULAR;
        return 0;
    }
    // A look at the name first: a link or a folder is never opened.
    const DWORD attrs = GetFileAttributesW(name.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return last_error();
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        facts.kind = PlaceKind::LINK;
        return 0;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        facts.kind = PlaceKind::FOLDER;
        return 0;
    }
    const DWORD rights =
        READ_CONTROL | GENERIC_READ | (access == Access::UPDATE ? GENERIC_WRITE : 0);
    const HANDLE f = CreateFileW(name.c_str(), rights,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) return last_error();
    BY_HANDLE_FILE_INFORMATION fi;
    if (GetFileType(f) != FILE_TYPE_DISK) {
        facts.kind = PlaceKind::NOT_REGULAR;
    } else if (!GetFileInformationByHandle(f, &fi)) {
        const Error err = last_error();
        CloseHandle(f);
        return err;
    } else if (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        facts.kind = PlaceKind::LINK;
    } else if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.kind = PlaceKind::FOLDER;
    } else {
        facts.info = {fi.dwVolumeSerialNumber,
                      (uint64_t(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow,
                      int64_t((uint64_t(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow)};
        facts.links = fi.nNumberOfLinks;
        security_facts(f, target, facts);
        h = reinterpret_cast<Handle>(f);
        return 0;
    }
    CloseHandle(f);
    return 0;
}

Error remove(const char* path) {
    const std::wstring name = wide(path);
    return DeleteFileW(name.c_str()) ? 0 : last_error();
}

// The system's own generator, in advapi32, which every Windows has.
Error random_bytes(void* buf, size_t n) {
    return RtlGenRandom(buf, ULONG(n)) ? 0 : Error(ERROR_GEN_FAILURE);
}

}  // namespace platform::win32
