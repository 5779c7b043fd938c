#include "support/replaced_random.h"

#include <cstring>

namespace testing_support {

namespace {

unsigned char g_value = 0;

int fixedBytes(unsigned char* out, int n) {
    std::memset(out, g_value, static_cast<std::size_t>(n));
    return 1;
}
int failBytes(unsigned char*, int) { return 0; }
int good() { return 1; }
int bad() { return 0; }

const RAND_METHOD FIXED = {nullptr, fixedBytes, nullptr, nullptr, fixedBytes, good};
const RAND_METHOD FAILING = {nullptr, failBytes, nullptr, nullptr, failBytes, bad};

}  // namespace

ReplacedRandomSource::ReplacedRandomSource(const RAND_METHOD* method)
    : m_previous(RAND_get_rand_method()) {
    RAND_set_rand_method(method);
}

ReplacedRandomSource ReplacedRandomSource::fixed(unsigned char value) {
    g_value = value;
    return ReplacedRandomSource(&FIXED);
}

ReplacedRandomSource ReplacedRandomSource::failing() { return ReplacedRandomSource(&FAILING); }

ReplacedRandomSource::ReplacedRandomSource(ReplacedRandomSource&& other) noexcept
    : m_previous(other.m_previous) {
    other.m_previous = nullptr;
}

ReplacedRandomSource::~ReplacedRandomSource() {
    if (m_previous) RAND_set_rand_method(m_previous);
}

}  // namespace testing_support
