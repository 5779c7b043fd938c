// How the packing facets handle the secrets of one call: keys read from the slots, nonces,
// exponents, shared secrets and plain data are wiped on every way out of the call, a raised
// error included, and MACs are compared without leaking where they differ.
#pragma once

#include <array>
#include <cstddef>

#include "libapdu.h"

namespace libapdu {

template <std::size_t N>
class CWipeGuard {
public:
    template <typename... Secrets>
    explicit CWipeGuard(Secrets&... secrets) : m_secrets{{&secrets...}} {}
    ~CWipeGuard() {
        for (bytes* secret : m_secrets) wipe(*secret);
    }
    CWipeGuard(const CWipeGuard&) = delete;
    CWipeGuard& operator=(const CWipeGuard&) = delete;

private:
    std::array<bytes*, N> m_secrets;
};

template <typename... Secrets>
CWipeGuard(Secrets&...) -> CWipeGuard<sizeof...(Secrets)>;

// Equal length and equal bytes, in time that does not depend on the first difference.
bool sameMac(const bytes& expected, const bytes& received);

}  // namespace libapdu
