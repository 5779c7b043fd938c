// UTF-8 and UTF-16 conversions over arbitrary input. The input is read once as UTF-8 and
// once as UTF-16 code units (byte pairs, high byte first); whatever converts must convert
// back unchanged, and the only failure allowed is 0x6281.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libapdu.internal.h"

namespace {

template <typename Body>
bool converts(Body body) {
    try {
        body();
        return true;
    } catch (const libapdu::IException& e) {
        if (e.code() != 0x6281) __builtin_trap();
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using libapdu::IConv;

    const std::string utf8(reinterpret_cast<const char*>(data), size);
    std::wstring fromUtf8;
    if (converts([&] { fromUtf8 = IConv::utf82wchar(utf8); })) {
        for (wchar_t unit : fromUtf8)
            if (unit < 0 || unit > 0xFFFF) __builtin_trap();
        if (IConv::wchar2utf8(fromUtf8) != utf8) __builtin_trap();
    }

    std::wstring utf16;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        utf16.push_back(static_cast<wchar_t>(data[i] << 8 | data[i + 1]));
    std::string toUtf8;
    if (converts([&] { toUtf8 = IConv::wchar2utf8(utf16); })) {
        if (IConv::utf82wchar(toUtf8) != utf16) __builtin_trap();
    }
    // The locale encoding joins surrogate pairs the same way; it may refuse what the locale
    // cannot encode, but only with 0x6281.
    converts([&] { IConv::wchar2char(utf16); });
    converts([&] { IConv::char2wchar(utf8); });
    return 0;
}
