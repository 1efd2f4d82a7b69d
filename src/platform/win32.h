// What the Windows files of the platform share: names and codes, and the
// journal's calls that journal_win32.cpp makes. Inside src/platform/ only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// A UTF-8 name as the system's wide one.
std::wstring wide(const char* path);
inline HANDLE win(Handle h) {
    return reinterpret_cast<HANDLE>(h);
}
// GetLastError(), never 0 after a failed call.
Error last_error();
// Whether the name is one of the devices Windows keeps in every folder.
bool is_device_name(std::wstring_view path);

// ERROR_ON_FOLDER, which not every set of headers names.
constexpr DWORD ERROR_ON_FOLDER = 336;

namespace win32 {
Error create_new(const char* path, Handle& h);
Error flush_folder(const char* path);
Error open_journal(const char* path, Access access, Handle target, Handle& h,
                   JournalFacts& facts);
Error remove(const char* path);
Error random_bytes(void* buf, size_t n);
}  // namespace win32

}  // namespace platform
