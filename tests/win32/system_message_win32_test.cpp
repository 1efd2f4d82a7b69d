// The system's words for an error code, as the console host and the command
// line show them after "what failed: ".
#include <gtest/gtest.h>
#include <windows.h>

#include "host/system_message.h"

namespace {

TEST(Win32SystemMessage, OneLineInTheSystemsWords) {
    for (const DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED),
                             DWORD(ERROR_NO_DATA), DWORD(ERROR_BROKEN_PIPE)}) {
        const std::string text = host::windows_message(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_EQ(text.rfind("system error", 0), std::string::npos) << text;
    }
    EXPECT_NE(host::windows_message(ERROR_FILE_NOT_FOUND), host::windows_message(ERROR_ACCESS_DENIED));
}

TEST(Win32SystemMessage, ACodeTheSystemHasNoWordsForIsNamed) {
    EXPECT_EQ(host::windows_message(0x2000BEEF), "system error 536919791");
}

}  // namespace
