/*
 * Simulates the card side of a secure channel that sits in front of an inner command handler.
 * process sends GET RESPONSE to the pending answer and the two key-agreement commands to
 * offerGroup and agree. Protected pieces go through MAC and padding checks in protectedPiece, and
 * plain pieces go to plainPiece; both meet in collect, which reassembles chains and calls the
 * inner handler. deliver splits long answers into chunks behind 61xx. offerGroup must come before
 * agree, because agree uses up the exponent it leaves. Protected commands work only while a
 * session opened by agree lasts; endSession wipes the keys and dropChain the chain buffer.
 */
#include "cards/sm_vuvizoduv_card.h"

#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "cards/card_ber_tlv.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_plain.h"
#include "cards/sm_dh_groups.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

const u8 TAG_G = 0x80;
const u8 TAG_P = 0x81;
const u8 TAG_Y = 0x82;
const u8 TAG_DATA = 0x87;
const u8 TAG_MAC = 0x8E;
// The first byte of the 87 value; protectedPiece rejects a piece whose first byte is anything
// else.
const u8 PADDED_BY_METHOD_2 = 0x01;
const std::size_t SECRET_BYTES = 32;
const std::size_t R_BYTES = 32;
// The key derivation reads the shared secret up to this byte.
const std::size_t SHARED_SECRET_MIN = 40;

// BN_clear_free wipes a number before freeing it, so exponents and shared values are cleared as
// their owners go out of scope.
struct BnFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads big-endian bytes as an unsigned number; an empty vector gives zero.
Bn number(const bytes& b) {
    Bn n(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
    if (!n) throw std::runtime_error("card: no big number");
    return n;
}

// Uses a fresh context on each call; any OpenSSL failure throws rather than becoming a status
// word.
Bn power(const BIGNUM* base, const BIGNUM* exponent, const BIGNUM* modulus) {
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    Bn out(BN_new());
    if (!ctx || !out || BN_mod_exp(out.get(), base, exponent, modulus, ctx.get()) != 1)
        throw std::runtime_error("card: modular exponentiation failed");
    return out;
}

// Big-endian with no leading zero bytes; zero gives an empty vector.
bytes minimal(const BIGNUM* n) {
    bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    return out;
}

// Big-endian in whole 32-bit words, without leading zero words.
bytes inWords(const BIGNUM* n) {
    // Rounds the byte length up to a multiple of four. For example, a 125-byte value is written
    // into 128 bytes with three leading zeros, while zero gives size 0 and an empty result.
    const int size = (BN_num_bytes(n) + 3) / 4 * 4;
    bytes out(static_cast<std::size_t>(size));
    if (size != 0) BN_bn2binpad(n, out.data(), size);
    return out;
}

// The low byte counts the bytes still waiting, capped at 256, which wraps to 00. So 40 waiting
// gives 6128, and 300 waiting gives 6100.
libapdu::u16 moreData(std::size_t waiting) {
    return static_cast<libapdu::u16>(0x6100 | (std::min<std::size_t>(waiting, 256) & 0xFF));
}

}  // namespace

// The default group is the prime from dhPrime1024 with a generator of one byte, 02.
VuvizoduvSecureChannel::VuvizoduvSecureChannel() : m_p(dhPrime1024()), m_g{0x02} {}

// Passes the keys, the exponent, the chain data and any unfetched answer through cleanse.
VuvizoduvSecureChannel::~VuvizoduvSecureChannel() {
    endSession();
    dropChain();
    cleanse(m_pending);
    cleanse(m_roundAnswer);
}

// Takes no checks; the next offerGroup and agree use these values as given.
void VuvizoduvSecureChannel::setGroup(bytes p, bytes g) {
    m_p = std::move(p);
    m_g = std::move(g);
}

void VuvizoduvSecureChannel::setAnswerChunk(std::size_t n) {
    // Limits the chunk to 1 to 256, the most data a short answer carries.
    if (n == 0 || n > 256) throw std::invalid_argument("card: answer chunk out of range");
    m_chunk = n;
}

Response VuvizoduvSecureChannel::process(const Command& command, const Inner& inner) {
    // GET RESPONSE is handled before the reset below, so it can go on fetching the answer that is
    // pending.
    if (command.cla == 0x00 && command.ins == 0xC0) return getResponse(command);
    // Any other command gives up what an earlier answer left unfetched.
    cleanse(m_pending);
    cleanse(m_roundAnswer);
    m_pendingSw = 0x9000;
    // Other 80 48 commands belong to the applet.
    if (command.cla == 0x80 && command.ins == 0x48 && command.p1 == 0x00 && command.p2 == 0x80)
        return offerGroup(command);
    if (command.cla == 0x80 && command.ins == 0x86)
        return command.p1 == 0xFF && command.p2 == 0xFF ? close() : agree(command);
    // Protected means both bits 0C are set in CLA; the chaining bit 10 may be set as well.
    if ((command.cla & 0x0C) == 0x0C) return protectedPiece(command, inner);
    return plainPiece(command, inner);
}

// Every offer ends the open session and drops any chain before drawing a new exponent; y is
// g^secret mod p. The answer goes through deliver, so with a small chunk size it arrives in parts.
Response VuvizoduvSecureChannel::offerGroup(const Command&) {
    endSession();
    dropChain();
    m_secret = randomBytes(SECRET_BYTES);
    const Bn p = number(m_p);
    const Bn y = power(number(m_g).get(), number(m_secret).get(), p.get());
    Response out;
    appendBerTlv(out.data, TAG_G, m_g);
    appendBerTlv(out.data, TAG_P, m_p);
    appendBerTlv(out.data, TAG_Y, minimal(y.get()));
    return deliver(out);
}

Response VuvizoduvSecureChannel::agree(const Command& command) {
    if (command.p1 != 0x00 || command.p2 != 0x00) return status(0x6A86);
    if (m_secret.empty()) return status(0x6985);
    bytes secret;
    // Swapping the exponent out means each offer serves one agreement; a second 80 86 00 00 gets
    // 6985 until a new offer comes.
    secret.swap(m_secret);
    const Bn p = number(m_p);
    const Bn gx = number(command.data);
    // p - 1 bounds the range check below, so only public values from 2 to p - 2 are accepted.
    Bn pMinusOne(BN_dup(p.get()));
    if (!pMinusOne || !BN_sub_word(pMinusOne.get(), 1)) throw std::runtime_error("card: BN");
    // A public value of 0, 1 or p - 1 would hand out the shared secret.
    if (BN_cmp(gx.get(), BN_value_one()) <= 0 || BN_cmp(gx.get(), pMinusOne.get()) >= 0) {
        cleanse(secret);
        return status(0x6A80);
    }
    // The shared value is padded to whole words; anything under 40 bytes is refused because the
    // key loop reads up to byte 39. After a refusal the exponent is already gone, so the host must
    // ask for a new offer.
    bytes shared = inWords(power(gx.get(), number(secret).get(), p.get()).get());
    cleanse(secret);
    if (shared.size() < SHARED_SECRET_MIN) {
        cleanse(shared);
        return status(0x6A80);
    }
    const bytes r = randomBytes(R_BYTES);
    m_encKey.assign(16, 0);
    m_macKey.assign(16, 0);
    // encKey[i] = R[i] ^ S[i] and macKey[i] = R[16+i] ^ S[24+i]. For example, macKey[0] comes from
    // R[16] and S[24]; bytes 16 to 23 of S are not used.
    for (std::size_t i = 0; i < 16; ++i) {
        m_encKey[i] = static_cast<u8>(r[i] ^ shared[i]);
        m_macKey[i] = static_cast<u8>(r[16 + i] ^ shared[24 + i]);
    }
    cleanse(shared);
    // The counter restarts at 0, so the first protected command is MACed with counter 1.
    m_counter = 0;
    m_open = true;
    return ok(r);
}

// Answers 6985 without an open session; otherwise it also drops a half-built chain and counts the
// closing.
Response VuvizoduvSecureChannel::close() {
    if (!m_open) return status(0x6985);
    endSession();
    dropChain();
    ++m_closedCount;
    return ok();
}

// Every format, MAC or padding failure ends the session and wipes the keys, answering 6988, so the
// host has to agree on keys again.
Response VuvizoduvSecureChannel::protectedPiece(const Command& command, const Inner& inner) {
    if (!m_open) return status(0x6985);
    const bytes& d = command.data;
    // 87 81 L 01 C, then 8E 08 M, and nothing else.
    if (d.size() < 3 || d[0] != TAG_DATA || d[1] != 0x81 || d[2] < 1 ||
        d.size() != 3u + d[2] + 10u) {
        endSession();
        return status(0x6988);
    }
    const std::size_t macAt = 3u + d[2];
    if (d[3] != PADDED_BY_METHOD_2 || d[macAt] != TAG_MAC || d[macAt + 1] != 0x08) {
        endSession();
        return status(0x6988);
    }

    // The MAC input is seven 00 bytes, the low byte of the counter (so it wraps after 255), CLA
    // INS P1 P2 exactly as sent, 80 00 00 00, and then the 87 object. The whole input is padded by
    // method 2.
    ++m_counter;
    bytes macInput(7, 0x00);
    macInput.push_back(static_cast<u8>(m_counter));
    macInput.insert(macInput.end(), command.raw.begin(), command.raw.begin() + 4);
    macInput.insert(macInput.end(), {0x80, 0x00, 0x00, 0x00});
    macInput.insert(macInput.end(), d.begin(), d.begin() + static_cast<std::ptrdiff_t>(macAt));
    const bytes mac(d.begin() + static_cast<std::ptrdiff_t>(macAt) + 2, d.end());
    if (!sameMac(retailMac(m_macKey, padMethod2(macInput)), mac)) {
        endSession();
        return status(0x6988);
    }

    const bytes cryptogram(d.begin() + 4, d.begin() + static_cast<std::ptrdiff_t>(macAt));
    // The cryptogram follows the indicator byte and must be a non-empty run of whole 8-byte
    // blocks.
    if (cryptogram.empty() || cryptogram.size() % 8 != 0) {
        endSession();
        return status(0x6988);
    }
    bytes padded = tdesCbcDecrypt(m_encKey, {}, cryptogram);
    bytes plain;
    const bool unpadded = unpadMethod2(padded, plain);
    cleanse(padded);
    if (!unpadded) {
        endSession();
        return status(0x6988);
    }
    const bool more = (command.cla & 0x10) != 0;
    // The card's answer to a piece of a chain takes a counter value of its own.
    if (more) ++m_counter;
    Response out =
        collect(command, static_cast<u8>(command.cla & ~0x1C), plain, more, inner);
    cleanse(plain);
    return out;
}

// An unchained plain command goes straight to the inner handler only when no chain is open.
// Otherwise it goes through collect, which may drop the open chain.
Response VuvizoduvSecureChannel::plainPiece(const Command& command, const Inner& inner) {
    const bool more = (command.cla & 0x10) != 0;
    if (!more && !m_chaining) {
        m_lastPlain = command;
        return deliver(inner(command));
    }
    return collect(command, static_cast<u8>(command.cla & ~0x10), command.data, more, inner);
}

// A chain is keyed by INS, P1, P2 and whether its pieces are protected. A mismatching piece
// discards what was collected and starts a new chain. Pieces that are not last answer 9000 without
// reaching the inner handler.
Response VuvizoduvSecureChannel::collect(const Command& piece, u8 cla, const bytes& data,
                                         bool more, const Inner& inner) {
    const bool isProtected = (piece.cla & 0x0C) == 0x0C;
    // A command other than the chain's continuation abandons the chain.
    if (m_chaining && (piece.ins != m_chainIns || piece.p1 != m_chainP1 ||
                       piece.p2 != m_chainP2 || isProtected != m_chainProtected))
        dropChain();
    if (!m_chaining) {
        m_chainIns = piece.ins;
        m_chainP1 = piece.p1;
        m_chainP2 = piece.p2;
        m_chainProtected = isProtected;
    }
    m_chainData.insert(m_chainData.end(), data.begin(), data.end());
    if (more) {
        m_chaining = true;
        return ok();
    }
    bytes whole;
    // The data is swapped out first, so dropChain's cleanse leaves the reassembled command intact.
    whole.swap(m_chainData);
    dropChain();
    // A protected piece carries no Le; a plain one keeps its own.
    m_lastPlain = isProtected
                      ? plainCommand(cla, piece.ins, piece.p1, piece.p2, std::move(whole), 0, false)
                      : plainCommand(cla, piece.ins, piece.p1, piece.p2, std::move(whole),
                                     piece.le, piece.hasLe);
    // Counts reassembled protected commands that reach the inner handler, not individual pieces.
    if (isProtected) ++m_protectedCount;
    // Set only for the duration of the inner call, so innerIsProtected reads true from inside the
    // inner handler.
    m_innerProtected = isProtected;
    Response answer = inner(m_lastPlain);
    m_innerProtected = false;
    return deliver(std::move(answer));
}

Response VuvizoduvSecureChannel::getResponse(const Command& command) {
    if (command.p1 != 0x00 || command.p2 != 0x00) return status(0x6A86);
    if (m_pending.empty()) return status(0x6985);
    // Le 00 asks for 256. For example, with 300 bytes pending, a chunk of 256 and Le 00, 256 bytes
    // go out with 612C.
    const std::size_t asked = command.le == 0 ? 256 : command.le;
    const std::size_t n = std::min({asked, m_chunk, m_pending.size()});
    Response out;
    out.data.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
    // Refills before choosing the status word, so a card going round never reports a short
    // remainder.
    goRound();
    // Once everything is fetched, the status is the one the inner handler gave.
    out.sw = m_pending.empty() ? m_pendingSw : moreData(m_pending.size());
    return out;
}

Response VuvizoduvSecureChannel::deliver(Response answer) {
    // For example, with a chunk of 100, a 250-byte answer sends 100 bytes with 6196 and keeps 150
    // pending.
    if (answer.data.size() <= m_chunk) return answer;
    m_pending.assign(answer.data.begin() + static_cast<std::ptrdiff_t>(m_chunk),
                     answer.data.end());
    m_pendingSw = answer.sw;
    // Keeps the whole answer only in going-round mode.
    if (m_answersGoingRound) m_roundAnswer = answer.data;
    goRound();
    answer.data.resize(m_chunk);
    answer.sw = moreData(m_pending.size());
    return answer;
}

void VuvizoduvSecureChannel::goRound() {
    // The answer again behind what is left of it, so that the next chunk is whole too.
    if (!m_roundAnswer.empty() && m_pending.size() < m_chunk)
        m_pending.insert(m_pending.end(), m_roundAnswer.begin(), m_roundAnswer.end());
}

// Leaves the chain buffer and pending answers alone; callers drop those separately where needed.
void VuvizoduvSecureChannel::endSession() {
    m_open = false;
    cleanse(m_encKey);
    cleanse(m_macKey);
    cleanse(m_secret);
    m_counter = 0;
}

void VuvizoduvSecureChannel::dropChain() {
    m_chaining = false;
    cleanse(m_chainData);
}

}  // namespace simcards
