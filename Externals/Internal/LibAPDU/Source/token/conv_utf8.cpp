// Wide text to and from UTF-8, and narrow text as raw bytes.
#include <iterator>
#include <utility>

#include <utf8.h>

#include "libapdu.internal.h"

namespace libapdu {

std::string IConv::wchar2utf8(const std::wstring& text) {
    std::string out;
    try {
        // Invalid input makes the utf8 library throw; each such failure becomes 0x6281, so callers
        // never see the library's own exceptions.
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    } catch (...) {
        Raise(0x6281);
    }
    return out;
}

std::wstring IConv::utf82wchar(const std::string& text) {
    std::wstring out;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
    } catch (...) {
        Raise(0x6281);
    }
    return out;
}

// Each char becomes one byte as it stands, with no encoding applied.
bytes IConv::str2bytes(std::string text) { return bytes(text.begin(), text.end()); }

std::string IConv::bytes2str(bytes data) { return std::string(data.begin(), data.end()); }

}  // namespace libapdu
