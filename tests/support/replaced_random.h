// Replaces OpenSSL's generator for as long as the object lives: with one that gives a fixed
// byte, so commands that carry random bytes can be scripted exactly, with one that fails, or
// with a generator of the caller's own.
#pragma once

#include <openssl/rand.h>

namespace testing_support {

class ReplacedRandomSource {
public:
    // Every random byte is `value`.
    static ReplacedRandomSource fixed(unsigned char value);
    static ReplacedRandomSource failing();
    ~ReplacedRandomSource();
    ReplacedRandomSource(ReplacedRandomSource&& other) noexcept;
    ReplacedRandomSource(const ReplacedRandomSource&) = delete;
    ReplacedRandomSource& operator=(const ReplacedRandomSource&) = delete;
    explicit ReplacedRandomSource(const RAND_METHOD* method);

private:
    const RAND_METHOD* m_previous;
};

}  // namespace testing_support
