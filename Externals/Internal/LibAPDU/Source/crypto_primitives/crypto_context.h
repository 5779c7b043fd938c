// A crypto API context held on the stack and always freed, which wipes it.
#pragma once

#include <climits>
#include <cstring>

#include "hv_crypto.h"

namespace libapdu {

class CryptoContext {
public:
    CryptoContext() { std::memset(&m_context, 0, sizeof m_context); }
    ~CryptoContext() { hvCryptoFree(&m_context); }
    CryptoContext(const CryptoContext&) = delete;
    CryptoContext& operator=(const CryptoContext&) = delete;

    tag_CryptoContext* get() { return &m_context; }

private:
    tag_CryptoContext m_context;
};

// The API counts in signed 32-bit lengths; longer inputs are refused before a cast could
// wrap them into a valid-looking length.
inline bool fitsApi(unsigned long long length) { return length <= INT32_MAX; }

inline std::int32_t apiLength(unsigned long long length) {
    return static_cast<std::int32_t>(length);
}

}  // namespace libapdu
