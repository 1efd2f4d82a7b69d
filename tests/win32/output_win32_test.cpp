// The command line's output on Windows: UTF-8 bytes as they are to a file or
// a pipe, every character to a console (one split between two writes
// included), and a reader that has gone reported by flush_out.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "cli/output.h"
#include "own_console.h"

namespace {

// Text a setting may hold, in UTF-8: a PC box corner split between two
// writes, letters beyond ASCII, and a character outside the first plane.
const std::string FIRST =
    "security_level_0=\"\xC3\x9C"
    "bersicht \xE2\x95";
const std::string SECOND = "\x94 \xE7\x9B\xAE \xF0\x9F\x93\x81\"\n";
const std::string ERROR_TEXT = "bvqconfg: bvq.exe: \xC3\xA9t\xC3\xA9\n";

constexpr const char* CHILD_VARIABLE = "BVQ_OUTPUT_CHILD";

// This test binary run again with its output redirected: it writes the
// text, and its exit status says whether flush_out reported a failure
// (2 with errno EPIPE, 3 with another).
TEST(Win32OutputChild, DISABLED_WritesTheText) {
    ASSERT_NE(std::getenv(CHILD_VARIABLE), nullptr);
    cli::write_out(FIRST);
    cli::write_err(ERROR_TEXT);
    cli::write_out(SECOND);
    if (cli::flush_out()) std::exit(0);
    std::exit(errno == EPIPE ? 2 : 3);
}

// Runs the child with standard output and standard error on out and err;
// returns its exit status.
DWORD run_child(HANDLE out, HANDLE err) {
    SetEnvironmentVariableW(L"BVQ_OUTPUT_CHILD", L"1");
    wchar_t self[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests"
                           L" --gtest_filter=Win32OutputChild.*";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi);
    SetEnvironmentVariableW(L"BVQ_OUTPUT_CHILD", nullptr);
    if (!started) return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status;
}

std::string read_back(HANDLE h) {
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    bytes.resize(got);
    return bytes;
}

HANDLE scratch_file(const wchar_t* name) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW((std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId())).c_str(),
                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

// Files get the very bytes, with "\n" line ends as on every other system.
TEST(Win32Output, FilesGetTheUtf8BytesAsTheyAre) {
    const HANDLE out = scratch_file(L"bvq_out_");
    const HANDLE err = scratch_file(L"bvq_err_");
    ASSERT_TRUE(out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE);
    EXPECT_EQ(run_child(out, err), 0u);
    // The test framework's own report of the child comes before.
    const std::string wrote = read_back(out), said = read_back(err);
    EXPECT_TRUE(wrote.ends_with("\n" + FIRST + SECOND)) << wrote;
    EXPECT_TRUE(said.ends_with(ERROR_TEXT)) << said;
    CloseHandle(out);
    CloseHandle(err);
}

// A pipe whose reader has gone: the write fails, and flush_out says so.
TEST(Win32Output, AReaderThatHasGoneIsReported) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    CloseHandle(read_end);
    const HANDLE err = scratch_file(L"bvq_err_");
    EXPECT_EQ(run_child(write_end, err), 2u);
    CloseHandle(write_end);
    EXPECT_TRUE(read_back(err).ends_with(ERROR_TEXT)) << "standard error goes on working";
    CloseHandle(err);
}

// A console shows each character as itself, whatever its code page, the one
// split between two writes included.
TEST(Win32Output, AConsoleShowsEveryCharacter) {
    if (!win32_test::in_own_console()) return win32_test::run_in_own_console();
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    ASSERT_TRUE(GetConsoleMode(out, &mode)) << "standard output is no console";
    ASSERT_TRUE(cli::write_out("\n" + FIRST));
    ASSERT_TRUE(cli::write_out(SECOND));
    ASSERT_TRUE(cli::flush_out());
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    wchar_t row[64] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(out, row, 40,
                                            COORD{0, SHORT(info.dwCursorPosition.Y - 1)}, &got));
    const std::wstring shown(row, got);
    EXPECT_EQ(shown.substr(0, 17), L"security_level_0=") << "the row above the cursor";
    EXPECT_NE(shown.find(L"\u00DCbersicht \u2554 \u76EE"), std::wstring::npos);
}

}  // namespace
