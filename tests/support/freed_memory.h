// Secrets left behind in freed heap memory. While a watch lives, every block that goes back
// through operator delete is searched for the watched bytes before it is released, so a test
// can show that a call wiped every buffer of its own that held a PIN or a key.
//
// A test program that uses the watch gets this file's replacements of the global operator
// new and delete; outside a watch they only allocate and free.
#pragma once

#include "libapdu.h"

namespace testing_support {

class FreedMemoryWatch {
public:
    // One watch at a time.
    explicit FreedMemoryWatch(libapdu::bytes secret);
    ~FreedMemoryWatch();
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    // Whether a block freed since the watch began still held the secret.
    bool sawSecret() const;

private:
    libapdu::bytes m_secret;
};

}  // namespace testing_support
