// Conversions between wide elements and the multibyte encoding the environment names, shaped
// like the utfcpp functions they sit beside.
//
// The host is a multi-threaded JVM, so the process locale is never changed: each conversion
// switches only the calling thread to a locale object made once from the environment, and
// uses the restartable C library functions.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <locale.h>

#include <utf8.h>

namespace utf8 {

// The locale object for the character encoding the environment names (LC_ALL, LC_CTYPE,
// LANG), made on the first call and kept for the life of the process.
locale_t reset_locale();

namespace locale_detail {

// Puts the calling thread under the environment's locale for the lifetime of the object
// and gives it back its own afterwards.
class ThreadLocale {
public:
    ThreadLocale() : m_previous(uselocale(reset_locale())) {}
    ~ThreadLocale() { uselocale(m_previous); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t m_previous;
};

inline bool isLeadSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isTrailSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace locale_detail

// Wide elements to the locale encoding, one character at a time. A surrogate pair is one
// character: its halves alone have no encoding in any locale. A lone surrogate, or a
// character the locale cannot encode, throws invalid_code_point.
template <typename wide_iterator, typename octet_iterator>
octet_iterator utf16toascii(wide_iterator first, wide_iterator last, octet_iterator result) {
    locale_detail::ThreadLocale scope;
    std::mbstate_t state{};
    while (first != last) {
        std::uint32_t c = static_cast<std::uint32_t>(*first++);
        if (locale_detail::isLeadSurrogate(c)) {
            if (first == last) throw invalid_code_point(c);
            const std::uint32_t trail = static_cast<std::uint32_t>(*first);
            if (!locale_detail::isTrailSurrogate(trail)) throw invalid_code_point(c);
            ++first;
            c = 0x10000 + ((c - 0xD800) << 10) + (trail - 0xDC00);
        } else if (locale_detail::isTrailSurrogate(c)) {
            throw invalid_code_point(c);
        }
        char encoded[MB_LEN_MAX];
        const std::size_t n = std::wcrtomb(encoded, static_cast<wchar_t>(c), &state);
        if (n == static_cast<std::size_t>(-1)) throw invalid_code_point(c);
        for (std::size_t i = 0; i < n; ++i) *result++ = encoded[i];
    }
    return result;
}

// Locale-encoded bytes to wide elements, each byte decoded on its own: a byte that is not a
// whole character by itself throws invalid_code_point. Each element keeps the low 16 bits.
template <typename octet_iterator, typename wide_iterator>
wide_iterator asciitoutf16(octet_iterator first, octet_iterator last, wide_iterator result) {
    locale_detail::ThreadLocale scope;
    while (first != last) {
        const char byte = static_cast<char>(*first++);
        wchar_t decoded = 0;
        std::mbstate_t state{};
        const std::size_t n = std::mbrtowc(&decoded, &byte, 1, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
            throw invalid_code_point(static_cast<unsigned char>(byte));
        *result++ = static_cast<wchar_t>(static_cast<std::uint32_t>(decoded) & 0xFFFF);
    }
    return result;
}

}  // namespace utf8
