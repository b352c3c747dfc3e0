#pragma once
// Part names are held as bytes in the Windows-1251 code page, the code page
// the OGL file's readers expect. Names typed by a user arrive as UTF-8.

#include <string>
#include <string_view>

namespace mesharo {

// UTF-8 to Windows-1251. A character with no Windows-1251 form, and a byte
// that is not valid UTF-8, becomes "?".
std::string EncodeWindows1251(std::string_view utf8);

// Windows-1251 to UTF-8. The one unassigned byte (0x98) becomes U+FFFD.
std::string DecodeWindows1251(std::string_view bytes);

}  // namespace mesharo
