// Text to bytes and back under the encoding selector a facet reports.
#include "libapdu.internal.h"

namespace libapdu {

namespace {

const u8 ENCODING_LOCALE = 2;
const u8 ENCODING_UTF8 = 3;

void requireKnown(u8 encoding) {
    if (encoding != ENCODING_LOCALE && encoding != ENCODING_UTF8) Raise(0xFACE);
}

// Card texts are padded with zero bytes; the text ends at the first zero.
template <typename Text>
Text untilZero(Text text) {
    const auto at = text.find(typename Text::value_type());
    if (at != Text::npos) text.resize(at);
    return text;
}

}  // namespace

bytes IConvert::wstring_to_bytes(const std::wstring& text, u8 encoding) {
    requireKnown(encoding);
    if (encoding == ENCODING_LOCALE) return IConv::str2bytes(IConv::wchar2char(text));
    return IConv::str2bytes(IConv::wchar2utf8(text));
}

bytes IConvert::string_to_bytes(const std::string& text, u8 encoding) {
    requireKnown(encoding);
    if (encoding == ENCODING_LOCALE) return IConv::str2bytes(text);
    return IConv::str2bytes(IConv::wchar2utf8(IConv::char2wchar(text)));
}

std::string IConvert::bytes_to_string(const bytes& data, u8 encoding) {
    requireKnown(encoding);
    if (encoding == ENCODING_LOCALE) return untilZero(IConv::bytes2str(data));
    return untilZero(IConv::wchar2char(IConv::utf82wchar(IConv::bytes2str(data))));
}

std::wstring IConvert::bytes_to_wstring(const bytes& data, u8 encoding) {
    requireKnown(encoding);
    if (encoding == ENCODING_LOCALE) return untilZero(IConv::char2wchar(IConv::bytes2str(data)));
    return untilZero(IConv::utf82wchar(IConv::bytes2str(data)));
}

}  // namespace libapdu
