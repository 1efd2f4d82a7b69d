// Another program that holds bvq.exe locked, for the end-to-end tests under
// wine: it locks the whole file as a Windows program does (or, with
// "unshared", opens it without sharing it, as an editor or a backup tool
// may), says so by creating READYFILE, and keeps it for MILLISECONDS.
//   lock_holder.exe FILE READYFILE MILLISECONDS [unshared]
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const bool unshared = argc == 5 && std::strcmp(argv[4], "unshared") == 0;
    HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                           unshared ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 3;
    OVERLAPPED at{};
    if (!unshared &&
        !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &at))
        return 4;
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 5;
    CloseHandle(ready);
    Sleep(DWORD(std::atol(argv[3])));
    return 0;
}
