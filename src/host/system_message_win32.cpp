// A Windows error code in the system's own words, as one line.
#include <windows.h>

#include <iterator>

#include "host/system_message.h"
#include "host/utf16.h"

namespace host {

std::string windows_message(uint32_t code, const char* own) {
    // In English first, as every other text of the program is.
    for (const LANGID language :
         {LANGID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), LANGID(0)}) {
        wchar_t text[1024];
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, language, text, DWORD(std::size(text)), nullptr);
        if (n == 0) continue;
        const std::string tidy = tidy_system_message(
            utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n)));
        if (!tidy.empty()) return tidy;
    }
    return own ? own : "system error " + std::to_string(code);
}

}  // namespace host
