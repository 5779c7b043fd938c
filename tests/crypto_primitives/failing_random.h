// Replaces OpenSSL's generator with one that always fails, for as long as the object lives.
#pragma once

#include <openssl/rand.h>

namespace crypto_test {

class FailingRandomSource {
public:
    FailingRandomSource();
    ~FailingRandomSource();
    FailingRandomSource(const FailingRandomSource&) = delete;
    FailingRandomSource& operator=(const FailingRandomSource&) = delete;

private:
    const RAND_METHOD* m_previous;
};

}  // namespace crypto_test
