// What the Windows file calls' tests share: UTF-8 and wide names, whole
// files written and read with Windows' own calls, and a scratch folder of its
// own for each test, the working folder while it runs.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/utf16.h"
#include "platform/file.h"

namespace win32_test {

inline std::wstring wide(const std::string& utf8) {
    const std::u16string w = host::utf8_to_utf16(utf8);
    return std::wstring(w.begin(), w.end());
}

inline std::string utf8(const std::wstring& w) {
    return host::utf16_to_utf8(std::u16string(w.begin(), w.end()));
}

inline void write_file(const std::string& path, const std::string& bytes) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr));
    CloseHandle(h);
}

inline std::string read_file(const std::string& path) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

// A scratch folder of its own for each test, the working folder while it
// runs, removed with everything in it afterwards.
class Win32Files : public ::testing::Test {
protected:
    void SetUp() override {
        io = platform::real_calls();
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        wchar_t cwd[MAX_PATH + 1];
        GetCurrentDirectoryW(MAX_PATH + 1, cwd);
        old_cwd_ = cwd;
        for (int i = 0;; ++i) {
            dir_ = std::wstring(temp) + L"bvq_win32_" + std::to_wstring(GetCurrentProcessId()) +
                   L"_" + std::to_wstring(i);
            if (CreateDirectoryW(dir_.c_str(), nullptr)) break;
            ASSERT_LT(i, 100);
        }
        ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    }
    void TearDown() override {
        SetCurrentDirectoryW(old_cwd_.c_str());
        remove_tree(dir_);
    }

    static void remove_tree(const std::wstring& path) {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring full = path + L"\\" + name;
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }

    platform::Calls io{};

private:
    std::wstring dir_, old_cwd_;
};

}  // namespace win32_test
