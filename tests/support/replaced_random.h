// Replaces OpenSSL's generator for as long as the object lives: with one that gives a fixed
// byte, so commands that carry random bytes can be scripted exactly, or with one that fails.
#pragma once

#include <openssl/rand.h>

namespace labeltest {

class ReplacedRandomSource {
public:
    // Every random byte is `value`.
    static ReplacedRandomSource fixed(unsigned char value);
    static ReplacedRandomSource failing();
    ~ReplacedRandomSource();
    ReplacedRandomSource(ReplacedRandomSource&& other) noexcept;
    ReplacedRandomSource(const ReplacedRandomSource&) = delete;
    ReplacedRandomSource& operator=(const ReplacedRandomSource&) = delete;

private:
    explicit ReplacedRandomSource(const RAND_METHOD* method);

    const RAND_METHOD* m_previous;
};

}  // namespace labeltest
