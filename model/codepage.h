#pragma once
// Part names are held as UTF-8 text, as users type them; the OGL file stores
// them in the Windows-1251 code page its readers expect. Error messages are
// UTF-8: a reader that quotes bytes of its file decodes them when it throws.

#include <string>
#include <string_view>

namespace mesharo {

// UTF-8 to Windows-1251. A character with no Windows-1251 form, and a byte
// that is not valid UTF-8, becomes "?".
std::string EncodeWindows1251(std::string_view utf8);

// UTF-8 to Windows-1251 when every character has a Windows-1251 byte: true,
// with the bytes in `out`. Otherwise false, with `missing` set to the first
// character it lacks (its UTF-8 bytes; a byte that is not valid UTF-8 on its
// own).
bool EncodeWindows1251Exactly(std::string_view utf8, std::string& out, std::string& missing);

// Whether the bytes are valid UTF-8.
bool IsUtf8(std::string_view bytes);

// "U+65E5" for the first character of valid UTF-8, "byte 0xFF" for a byte
// that starts none.
std::string CodePointText(std::string_view utf8);

// Windows-1251 to UTF-8. The one unassigned byte (0x98) becomes U+FFFD.
std::string DecodeWindows1251(std::string_view bytes);

// The UTF-8 byte-order mark some editors save before a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text without a byte-order mark at its start: it is UTF-8 either way.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// Text that ought to be UTF-8 (a VRML97 file says it is) as valid UTF-8:
// every valid sequence as it is, every other byte read as Windows-1251, the
// code page the program's own files use.
std::string Utf8Text(std::string_view bytes);

}  // namespace mesharo
