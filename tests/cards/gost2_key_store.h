// The key pairs of a Gost2 card and the commands that use them: 80 1C (generate, remove,
// public key, object lists), 80 3E (hash in three steps, sign) and 80 5C (key agreement).
// The cryptography is canned, from OpenSSL digests: a pair's public key is a digest of its
// random secret, a hash is SHA-256 (selectors 1 and 2) or SHA-512 (selector 3) of what was
// fed, a signature and an agreed key are digests of the secret with their inputs. The card
// side of the family's own algorithms is not modelled; tests compare the answers with what
// the store's own functions give.
//
// Object kinds in the lists and commands: 1 the public keys of every pair (entries of key
// number, parameter set, kind of the pair), 2 none kept, 3 the signature pairs and 4 the
// key-exchange pairs (entries of key number, parameter set, 00, 00). A list starts at the
// key number asked for.
#pragma once

#include <map>

#include "cards/command.h"
#include "cards/response.h"

namespace simcards {

class Gost2KeyStore {
public:
    static constexpr libapdu::u8 SIGNATURE_PAIR = 3;
    static constexpr libapdu::u8 EXCHANGE_PAIR = 4;

    ~Gost2KeyStore();

    // The applet hands over whether the user PIN stands verified: generating, removing,
    // signing and agreeing need it.
    Response keys(const Command& c, bool verified);
    Response hash(const Command& c, bool verified);
    Response agree(const Command& c, bool verified);

    // What tests read.
    bool has(libapdu::u8 number) const { return m_pairs.count(number) != 0; }
    std::size_t size() const { return m_pairs.size(); }
    libapdu::bytes publicKey(libapdu::u8 number) const;
    libapdu::bytes signature(libapdu::u8 number, const libapdu::bytes& extra,
                             const libapdu::bytes& hash) const;
    libapdu::bytes agreement(libapdu::u8 number, const libapdu::bytes& peer,
                             const libapdu::bytes& value) const;
    static libapdu::bytes digest(libapdu::u8 selector, const libapdu::bytes& data);

private:
    struct Pair {
        libapdu::u8 parameter = 0;
        libapdu::u8 kind = 0;
        libapdu::bytes secret;
    };

    Response generate(const Command& c);
    Response remove(const Command& c);
    Response publicKeyOf(const Command& c);
    Response list(const Command& c);
    Response sign(const Command& c);
    const Pair* find(libapdu::u8 number) const;

    std::map<libapdu::u8, Pair> m_pairs;
    // The hash under way: its selector (0 for none) and what was fed so far.
    libapdu::u8 m_hashSelector = 0;
    libapdu::bytes m_hashed;
};

}  // namespace simcards
