// The host's hooks for the benchmark binaries, which run the library without a bridge: a
// raised code becomes the library's exception, as in the bridge.
#include "libapdu.h"

namespace libapdu {

void ExternalRaise(u16 code, std::wstring file, unsigned long long line) {
    std::string narrow;
    for (wchar_t c : file) narrow.push_back(static_cast<char>(c & 0xFF));
    throw CSCardException(code, narrow.c_str(), __DATE__, line);
}

void ExternalTrace(std::wstring, unsigned long long, std::wstring) {}

}  // namespace libapdu
