// A system message (Windows' message table gives them as paragraphs) shaped
// the way the program shows a reason after "name: ", as strerror reads. Pure
// text work, so it is tested anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// One line: every run of blanks and line ends becomes one space, none leads
// or trails, and a full stop at the end goes, so that the caller's own
// punctuation follows. Empty when the text holds nothing else.
std::string tidy_system_message(std::string_view text);

// On Windows only (system_message_win32.cpp): the system's own words for an
// error code from GetLastError, tidied so; in English where the system has
// it, else in its own language; when it has none, own (the caller's words for
// the code) where given, else "system error N".
std::string windows_message(uint32_t code, const char* own = nullptr);

}  // namespace host
