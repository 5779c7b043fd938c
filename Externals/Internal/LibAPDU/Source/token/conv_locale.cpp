// Wide text to and from the multibyte encoding of the environment's locale.
#include <iterator>

#include "libapdu.internal.h"
#include "utf8_locale.h"

namespace utf8 {

locale_t reset_locale() {
    static const locale_t environment = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        // An environment naming a locale that is not installed leaves the C library's own.
        if (!made) made = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        return made;
    }();
    return environment;
}

}  // namespace utf8

namespace libapdu {

bool IConv::isInit = false;

void IConv::init() {
    // A function-local static runs once even when several threads convert for the first
    // time together, so the flag is written only once.
    static const bool done = [] {
        isInit = true;
        utf8::reset_locale();
        return true;
    }();
    (void)done;
}

std::string IConv::wchar2char(const std::wstring& text) {
    init();
    std::string out;
    try {
        utf8::utf16toascii(text.begin(), text.end(), std::back_inserter(out));
    } catch (...) {
        Raise(0x6281);
    }
    return out;
}

std::wstring IConv::char2wchar(const std::string& text) {
    init();
    std::wstring out;
    try {
        utf8::asciitoutf16(text.begin(), text.end(), std::back_inserter(out));
    } catch (...) {
        Raise(0x6281);
    }
    return out;
}

}  // namespace libapdu
