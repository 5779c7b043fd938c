// Scratch arrays for big-number work that are wiped before their memory is released.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <vector>

namespace bignum_detail {

// Fixed-size array whose items start at zero and are overwritten with OPENSSL_cleanse when the
// buffer is destroyed.
template <typename T>
class WipedBuffer {
public:
    explicit WipedBuffer(std::size_t size) : m_items(size, T(0)) {}
    ~WipedBuffer() {
        // An empty vector is skipped, since its data() may be null.
        if (!m_items.empty()) OPENSSL_cleanse(m_items.data(), m_items.size() * sizeof(T));
    }
    // Copies are deleted, so each scratch array has one owner that wipes it.
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    T* data() { return m_items.data(); }
    const T* data() const { return m_items.data(); }
    T& operator[](std::size_t i) { return m_items[i]; }
    const T& operator[](std::size_t i) const { return m_items[i]; }
    std::size_t size() const { return m_items.size(); }

private:
    std::vector<T> m_items;
};

}  // namespace bignum_detail
