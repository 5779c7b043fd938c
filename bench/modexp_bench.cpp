// Modular exponentiation with odd moduli of 1024 and 2048 bits and exponents of 160 bits (the
// key agreement's case) or the modulus's full length. This library's modexp is constant-time;
// it is set beside OpenSSL's constant-time exponentiation (BN_mod_exp_mont_consttime with
// BN_FLG_CONSTTIME), the like for like, and beside BN_mod_exp, OpenSSL's faster variable-time
// path. Every side builds its Montgomery context in every call.
#include <openssl/bn.h>

#include <memory>
#include <string>
#include <vector>

#include "paired.h"
#include "vlong.h"

namespace {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
typedef std::unique_ptr<BIGNUM, BnFree> Bn;

struct Operands {
    Bn x{BN_new()};
    Bn e{BN_new()};
    Bn m{BN_new()};
    Bn result{BN_new()};
    std::unique_ptr<BN_CTX, void (*)(BN_CTX*)> ctx{BN_CTX_new(), BN_CTX_free};
    vlong ourX;
    vlong ourE;
    vlong ourM;
};

vlong toVlong(const BIGNUM* bn) {
    std::vector<unsigned char> raw(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, raw.data());
    return vlong(raw.data(), static_cast<unsigned>(raw.size()));
}

std::shared_ptr<Operands> operands(int modulusBits, int exponentBits) {
    auto o = std::make_shared<Operands>();
    BN_rand(o->m.get(), modulusBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
    BN_rand(o->x.get(), modulusBits - 1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_rand(o->e.get(), exponentBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    o->ourX = toVlong(o->x.get());
    o->ourE = toVlong(o->e.get());
    o->ourM = toVlong(o->m.get());
    return o;
}

std::string work(int modulusBits, int exponentBits) {
    return "modexp " + std::to_string(modulusBits) + "-bit, " +
           (exponentBits == modulusBits ? std::string("full") : std::to_string(exponentBits) + "-bit") +
           " exponent";
}

std::function<void()> ours(const std::shared_ptr<Operands>& o) {
    return [o] { vlong result = modexp(o->ourX, o->ourE, o->ourM); };
}

bool registerSizes(int modulusBits, int exponentBits) {
    const std::string name = "Modexp/" + std::to_string(modulusBits) + "/" + std::to_string(exponentBits);
    bench::registerComparison(name + "/consttime", [=] {
        auto o = operands(modulusBits, exponentBits);
        BN_set_flags(o->e.get(), BN_FLG_CONSTTIME);
        return bench::Comparison{work(modulusBits, exponentBits), "BN_mod_exp_mont_consttime", ours(o), [o] {
            BN_mod_exp_mont_consttime(o->result.get(), o->x.get(), o->e.get(), o->m.get(),
                                      o->ctx.get(), nullptr);
        }};
    });
    return bench::registerComparison(name + "/vartime", [=] {
        auto o = operands(modulusBits, exponentBits);
        return bench::Comparison{work(modulusBits, exponentBits), "BN_mod_exp (variable time)", ours(o), [o] {
            BN_mod_exp(o->result.get(), o->x.get(), o->e.get(), o->m.get(), o->ctx.get());
        }};
    });
}

const bool sizes[] = {registerSizes(1024, 160), registerSizes(1024, 1024), registerSizes(2048, 160),
                      registerSizes(2048, 2048)};

}  // namespace
