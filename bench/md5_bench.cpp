// MD5 in the reference interface beside OpenSSL's MD5, one whole digest per call.
#include <openssl/md5.h>

#include <memory>
#include <string>
#include <vector>

#include "md5.h"
#include "paired.h"

namespace {

// Builds one comparison over `length` bytes, byte i being the low eight bits of i*13+1 (1, 14, 27,
// ...); both sides hash the same input into the same digest buffer.
bench::Comparison md5(std::size_t length) {
    struct State {
        std::vector<unsigned char> input;
        unsigned char digest[16];
    };
    auto s = std::make_shared<State>();
    for (std::size_t i = 0; i < length; ++i) s->input.push_back(static_cast<unsigned char>(i * 13 + 1));
    return bench::Comparison{"MD5 " + std::to_string(length) + " B", "MD5",
                             [s] {
                                 // A fresh context on each call, so initialisation and
                                 // finalisation are timed together with the update on both sides.
                                 libapdu::MD5_CTX context;
                                 libapdu::MD5Init(&context);
                                 libapdu::MD5Update(&context, s->input.data(),
                                                    static_cast<std::uint32_t>(s->input.size()));
                                 libapdu::MD5Final(s->digest, &context);
                             },
                             [s] {
                                 MD5_CTX context;
                                 MD5_Init(&context);
                                 MD5_Update(&context, s->input.data(), s->input.size());
                                 MD5_Final(s->digest, &context);
                             }};
}

// Registered during static initialisation; a 64-byte and a 16384-byte input give the short and
// long cases.
const bool md5Short = bench::registerComparison("Md5/64", [] { return md5(64); });
const bool md5Long = bench::registerComparison("Md5/16384", [] { return md5(16384); });

}  // namespace
