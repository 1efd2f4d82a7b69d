// Runs one test of this binary again in a console of its own, hidden, so that
// console tests run wherever the suite does (a pipe, wine without a terminal)
// and their control events reach no other program.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace win32_test {

constexpr const wchar_t* OWN_CONSOLE_VARIABLE = L"BVQ_OWN_CONSOLE";

// True in the copy that runs in its own console.
inline bool in_own_console() {
    return std::getenv("BVQ_OWN_CONSOLE") != nullptr;
}

// Runs the current test in a new hidden console and fails it with the copy's
// report when that copy fails.
inline void run_in_own_console() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring report =
        std::wstring(temp) + L"bvq_console_" + std::to_wstring(GetCurrentProcessId()) + L".xml";
    wchar_t self[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" +
                           std::wstring(name.begin(), name.end()) + L" \"--gtest_output=xml:" +
                           report + L"\"";
    SetEnvironmentVariableW(OWN_CONSOLE_VARIABLE, L"1");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(OWN_CONSOLE_VARIABLE, nullptr);
    ASSERT_TRUE(started) << "error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::string xml;
    if (FILE* f = _wfopen(report.c_str(), L"rb")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) xml.append(buf, n);
        fclose(f);
    }
    DeleteFileW(report.c_str());
    EXPECT_EQ(status, 0u) << "in its own console:\n" << xml;
    EXPECT_NE(xml.find("tests=\"1\""), std::string::npos) << "the test did not run:\n" << xml;
    EXPECT_EQ(xml.find("skipped=\"1\""), std::string::npos) << "the test was skipped:\n" << xml;
}

}  // namespace win32_test
