// bvqconfg.exe's resources as Windows reads them: the version information
// (the project's version, its name, the copyright line) and the manifest
// (no elevation, long paths, UTF-8, Windows 7 to 11).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#ifndef BVQ_VERSION
#define BVQ_VERSION "unknown"
#endif

namespace {

// The program beside this test binary, in the same build folder.
std::wstring program_path() {
    wchar_t self[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"bvqconfg.exe";
}

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

TEST(Win32Resources, VersionInformationNamesTheProgram) {
    const std::wstring exe = program_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
    const auto text = [&](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
            return std::wstring();
        return std::wstring(static_cast<const wchar_t*>(value));
    };
    EXPECT_EQ(text(L"ProductName"), L"bvqconfg");
    EXPECT_EQ(text(L"OriginalFilename"), L"bvqconfg.exe");
    EXPECT_EQ(text(L"ProductVersion"), wide(BVQ_VERSION));
    EXPECT_EQ(text(L"FileVersion"), wide(BVQ_VERSION));
    EXPECT_EQ(text(L"LegalCopyright").rfind(L"Copyright (c) the bvqconfg authors", 0), 0u);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // "1.0" is 1.0.0.0.
    const std::string version = BVQ_VERSION;
    const unsigned major = unsigned(std::stoul(version));
    const unsigned minor = unsigned(std::stoul(version.substr(version.find('.') + 1)));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

TEST(Win32Resources, TheManifestAsksForWhatTheProgramNeeds) {
    const HMODULE exe = LoadLibraryExW(program_path().c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr);
    const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    const std::string manifest(bytes, SizeofResource(exe, found));
    FreeLibrary(exe);
    for (const char* part : {
             "<requestedExecutionLevel level=\"asInvoker\"",
             ">true</longPathAware>",
             ">UTF-8</activeCodePage>",
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part << " in\n" << manifest;
}

}  // namespace
