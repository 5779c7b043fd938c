// Exception types and the library's side of the raise hook.
#include <openssl/crypto.h>

#include "libapdu.h"

CAException::CAException(long long code, const char* file, const char* date,
                         unsigned long long line)
    : m_code(code), m_file(file ? file : ""), m_date(date ? date : ""), m_line(line) {}

CAException::~CAException() {}

void CAException::RaiseAnError(long long code, const char* file, const char* date,
                               unsigned long long line) {
    throw CAException(code, file, date, line);
}

namespace libapdu {

CSCardException::CSCardException(long long code, const char* file, const char* date,
                                 unsigned long long line)
    : IException(), CAException(code, file, date, line) {}

// Only the low 16 bits of the stored code form the status word; for example, a code of 0x16A82
// reads as 0x6A82.
u16 CSCardException::code() const { return static_cast<u16>(m_code & 0xFFFF); }

const std::wstring CTraceScope::enter_msg = L"Scope enter: ";
const std::wstring CTraceScope::exit_msg = L"Scope exit: ";

void Raise(u16 code, const char* file, unsigned long long line) {
    std::wstring wide;
    // Each byte of the file name is widened on its own, so a non-ASCII name comes out one
    // character per byte rather than decoded; a null file gives an empty name.
    for (const char* p = file; p && *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
    ExternalRaise(code, wide, line);
}

void wipe(bytes& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace libapdu
