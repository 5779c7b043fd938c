// The library's raise and trace hooks as this module defines them. Kept alone in this file so
// the test programs, which bring their own hooks, can link everything else of the bridge.
#include <string>

#include "libapdu.h"

namespace libapdu {

void ExternalRaise(u16 code, std::wstring file, unsigned long long line) {
    // Only the low byte of each character: the path is for diagnosis, not for display.
    std::string narrow;
    narrow.reserve(file.size());
    for (wchar_t c : file) narrow.push_back(static_cast<char>(static_cast<unsigned long>(c) & 0xFF));
    throw CSCardException(code, narrow.c_str(), __DATE__, line);
}

void ExternalTrace(std::wstring, unsigned long long, std::wstring) {}

}  // namespace libapdu
