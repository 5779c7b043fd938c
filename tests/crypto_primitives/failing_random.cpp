/*
 * Swaps in an OpenSSL RAND_METHOD whose byte and status calls all return 0, and puts the saved
 * method back when the object is destroyed.
 */
#include "failing_random.h"

namespace crypto_test {
namespace {

int failBytes(unsigned char*, int) { return 0; }
int failStatus() { return 0; }

const RAND_METHOD FAILING = {nullptr, failBytes, nullptr, nullptr, failBytes, failStatus};

}  // namespace

FailingRandomSource::FailingRandomSource() : m_previous(RAND_get_rand_method()) {
    RAND_set_rand_method(&FAILING);
}

FailingRandomSource::~FailingRandomSource() { RAND_set_rand_method(m_previous); }

}  // namespace crypto_test
