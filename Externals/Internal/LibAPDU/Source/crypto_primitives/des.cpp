// Table-driven DES. The working tables are derived at compile time from the standard's own
// tables (PC-1, PC-2, the S-boxes and P), so the constants below can be checked line by line
// against FIPS 46-3.
//
// Internal bit order: the block halves are loaded big-endian and, after the initial
// permutation, kept rotated left by one bit. In that form the six expansion bits feeding
// S-boxes 1, 3, 5, 7 sit in the low six bits of each byte of (R rotated right by 4), and those
// feeding S-boxes 2, 4, 6, 8 in the low six bits of each byte of R itself, so the expansion E
// costs one rotation and each subkey word is laid out to match.
#include "des.h"

#include <array>
#include <utility>

#include "des_passes.h"

namespace libapdu {
namespace {

typedef std::uint32_t u32;

constexpr unsigned char PC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,  // C
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,  // D
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr unsigned char PC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr unsigned char SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr unsigned char P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr unsigned char SBOX[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

constexpr u32 rotl(u32 x, unsigned n) { return (x << n) | (x >> (32 - n)); }
constexpr u32 rotr(u32 x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// Bit `number` (1 = most significant) of a 32-bit word, standard numbering.
constexpr u32 bitOf(unsigned number) { return u32(1) << (32 - number); }

// S-box `box` (0-7) looked up by its six input bits, passed through P and rotated into the
// internal form of the halves.
constexpr std::array<u32, 64> makeSpt(int box) {
    std::array<u32, 64> table{};
    for (unsigned v = 0; v < 64; ++v) {
        const unsigned row = ((v >> 4) & 2) | (v & 1);
        const unsigned column = (v >> 1) & 15;
        const u32 sOut = u32(SBOX[box][row][column]) << (28 - 4 * box);
        u32 permuted = 0;
        for (unsigned i = 0; i < 32; ++i)
            if (sOut & bitOf(P[i])) permuted |= bitOf(i + 1);
        table[v] = rotl(permuted, 1);
    }
    return table;
}

constexpr std::array<u32, 64> spt1 = makeSpt(0);
constexpr std::array<u32, 64> spt2 = makeSpt(1);
constexpr std::array<u32, 64> spt3 = makeSpt(2);
constexpr std::array<u32, 64> spt4 = makeSpt(3);
constexpr std::array<u32, 64> spt5 = makeSpt(4);
constexpr std::array<u32, 64> spt6 = makeSpt(5);
constexpr std::array<u32, 64> spt7 = makeSpt(6);
constexpr std::array<u32, 64> spt8 = makeSpt(7);

// Key bit k (0 = most significant bit of key byte 0) to its place in C (half = 0) or D
// (half = 1); the 28-bit halves keep their bit 1 at position 27. Parity bits map to nothing.
constexpr std::array<u32, 64> makePc1(int half) {
    std::array<u32, 64> table{};
    for (unsigned i = 0; i < 28; ++i) table[PC1[28 * half + i] - 1] = u32(1) << (27 - i);
    return table;
}

constexpr std::array<u32, 64> pc1l1 = makePc1(0);
constexpr std::array<u32, 64> pc1l2 = makePc1(1);

// Bit b of C||D (0-27 from C, 28-55 from D) to its place in the subkey word that serves the
// odd S-boxes (word = 0) or the even ones (word = 1): each S-box's six bits land in the low
// six bits of one byte, S-boxes 1 and 2 in the top byte.
constexpr std::array<u32, 56> makePc2(unsigned word) {
    std::array<u32, 56> table{};
    for (unsigned s = 0; s < 48; ++s) {
        const unsigned group = s / 6;
        if (group % 2 != word) continue;
        table[PC2[s] - 1] = u32(1) << (29 - s % 6 - 8 * (group / 2));
    }
    return table;
}

constexpr std::array<u32, 56> pc2l1 = makePc2(0);
constexpr std::array<u32, 56> pc2l2 = makePc2(1);

// PC-2 over seven bits of C||D at a time: entry [chunk][v] is the OR of the pc2l1 (word 0) or
// pc2l2 (word 1) masks of the bits set in v, so a round's subkey costs eight look-ups instead
// of one step per key bit.
struct Pc2Chunks {
    u32 masks[8][128][2];
};

constexpr Pc2Chunks makePc2Chunks() {
    Pc2Chunks table{};
    for (unsigned chunk = 0; chunk < 8; ++chunk)
        for (unsigned v = 0; v < 128; ++v)
            for (unsigned j = 0; j < 7; ++j)
                if (v & (64u >> j)) {
                    table.masks[chunk][v][0] |= pc2l1[7 * chunk + j];
                    table.masks[chunk][v][1] |= pc2l2[7 * chunk + j];
                }
    return table;
}

constexpr Pc2Chunks pc2chunks = makePc2Chunks();

inline u32 loadBigEndian(const unsigned char* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

inline void storeBigEndian(u32 x, unsigned char* p) {
    p[0] = static_cast<unsigned char>(x >> 24);
    p[1] = static_cast<unsigned char>(x >> 16);
    p[2] = static_cast<unsigned char>(x >> 8);
    p[3] = static_cast<unsigned char>(x);
}

// Exchanges the bits of `a` selected by (mask << shift) with the bits of `b` selected by mask.
inline void exchange(u32& a, u32& b, unsigned shift, u32 mask) {
    const u32 t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// IP in five exchange-and-mask steps; leaves both halves rotated left by one bit.
inline void InitPerm(u32& left, u32& right) {
    exchange(left, right, 4, 0x0F0F0F0F);
    exchange(left, right, 16, 0x0000FFFF);
    exchange(right, left, 2, 0x33333333);
    exchange(right, left, 8, 0x00FF00FF);
    right = rotl(right, 1);
    const u32 t = (left ^ right) & 0xAAAAAAAA;
    left ^= t;
    right ^= t;
    left = rotl(left, 1);
}

// IP^-1: the steps of InitPerm undone in reverse order.
inline void FinalPerm(u32& left, u32& right) {
    left = rotr(left, 1);
    const u32 t = (left ^ right) & 0xAAAAAAAA;
    left ^= t;
    right ^= t;
    right = rotr(right, 1);
    exchange(right, left, 8, 0x00FF00FF);
    exchange(right, left, 2, 0x33333333);
    exchange(left, right, 16, 0x0000FFFF);
    exchange(left, right, 4, 0x0F0F0F0F);
}

// left ^= f(right, subkey).
inline void Round(u32& left, u32 right, const u32* subkey) {
    const u32 u = rotr(right, 4) ^ subkey[0];
    const u32 t = right ^ subkey[1];
    left ^= spt1[(u >> 24) & 0x3F] | spt3[(u >> 16) & 0x3F] | spt5[(u >> 8) & 0x3F] |
            spt7[u & 0x3F] | spt2[(t >> 24) & 0x3F] | spt4[(t >> 16) & 0x3F] |
            spt6[(t >> 8) & 0x3F] | spt8[t & 0x3F];
}

// The sixteen rounds of one DES pass on the permuted halves. Like the cipher's final step
// they leave the halves unexchanged: the pre-output is (right, left).
inline void encryptRounds(const tagDesContext* context, u32& left, u32& right) {
    for (unsigned round = 0; round < 16; round += 2) {
        Round(left, right, context->subkeys[round]);
        Round(right, left, context->subkeys[round + 1]);
    }
}

inline void decryptRounds(const tagDesContext* context, u32& left, u32& right) {
    for (int round = 15; round > 0; round -= 2) {
        Round(left, right, context->subkeys[round]);
        Round(right, left, context->subkeys[round - 1]);
    }
}

// E_K3(D_K2(E_K1(x))) and D_K1(E_K2(D_K3(y))) in one pass: between two DES passes the final
// permutation and the next initial one cancel, and the next pass starts from the exchanged
// halves, so the 48 rounds run on the halves alone.
inline void tdeaEncryptRounds(const tagDesContext* schedules, u32& left, u32& right) {
    encryptRounds(&schedules[0], left, right);
    decryptRounds(&schedules[1], right, left);
    encryptRounds(&schedules[2], left, right);
}

inline void tdeaDecryptRounds(const tagDesContext* schedules, u32& left, u32& right) {
    decryptRounds(&schedules[2], left, right);
    encryptRounds(&schedules[1], right, left);
    decryptRounds(&schedules[0], left, right);
}

// A block as its two big-endian 32-bit halves.
struct Halves {
    u32 high;
    u32 low;
};

inline Halves loadHalves(const unsigned char* p) { return {loadBigEndian(p), loadBigEndian(p + 4)}; }

inline void storeHalves(const Halves& h, unsigned char* p) {
    storeBigEndian(h.high, p);
    storeBigEndian(h.low, p + 4);
}

// One block through the rounds `rounds` between the initial and the final permutation.
template <class Rounds>
inline void cryptHalves(Rounds rounds, Halves& block) {
    u32 left = block.high;
    u32 right = block.low;
    InitPerm(left, right);
    rounds(left, right);
    FinalPerm(right, left);
    block = {right, left};
}

template <class Rounds>
inline void cryptBlock(Rounds rounds, unsigned char block[8]) {
    Halves h = loadHalves(block);
    cryptHalves(rounds, h);
    storeHalves(h, block);
}

// CBC over whole blocks, chained on the two 32-bit halves of the block.
template <class Rounds>
inline void cbcEncrypt(Rounds rounds, unsigned char chain[8], const unsigned char* input,
                       unsigned char* output, std::size_t blocks) {
    Halves c = loadHalves(chain);
    for (std::size_t i = 0; i < blocks; ++i, input += 8) {
        const Halves plain = loadHalves(input);
        c = {c.high ^ plain.high, c.low ^ plain.low};
        cryptHalves(rounds, c);
        if (output) {
            storeHalves(c, output);
            output += 8;
        }
    }
    storeHalves(c, chain);
}

template <class Rounds>
inline void cbcDecrypt(Rounds rounds, unsigned char chain[8], const unsigned char* input,
                       unsigned char* output, std::size_t blocks) {
    Halves c = loadHalves(chain);
    for (std::size_t i = 0; i < blocks; ++i, input += 8, output += 8) {
        const Halves cipher = loadHalves(input);
        Halves plain = cipher;
        cryptHalves(rounds, plain);
        storeHalves({plain.high ^ c.high, plain.low ^ c.low}, output);
        c = cipher;
    }
    storeHalves(c, chain);
}

inline u32 RotLeft28(u32 half, unsigned n) {
    return ((half << n) | (half >> (28 - n))) & 0x0FFFFFFF;
}

// Advances C and D to the given round and applies PC-2 to them.
inline void ShiftAndCP(u32& c, u32& d, unsigned round, u32* subkey) {
    c = RotLeft28(c, SHIFTS[round]);
    d = RotLeft28(d, SHIFTS[round]);
    u32 odd = 0;
    u32 even = 0;
    for (unsigned chunk = 0; chunk < 4; ++chunk) {
        const u32* fromC = pc2chunks.masks[chunk][(c >> (21 - 7 * chunk)) & 0x7F];
        const u32* fromD = pc2chunks.masks[chunk + 4][(d >> (21 - 7 * chunk)) & 0x7F];
        odd |= fromC[0] | fromD[0];
        even |= fromC[1] | fromD[1];
    }
    subkey[0] = odd;
    subkey[1] = even;
}

}  // namespace

void des_initialize(const unsigned char key[8], tagDesContext* context) {
    u32 c = 0;
    u32 d = 0;
    for (unsigned k = 0; k < 64; ++k) {
        const u32 set = 0u - ((key[k / 8] >> (7 - k % 8)) & 1u);
        c |= pc1l1[k] & set;
        d |= pc1l2[k] & set;
    }
    for (unsigned round = 0; round < 16; ++round)
        ShiftAndCP(c, d, round, context->subkeys[round]);
}

void des_encrypt(const tagDesContext* context, unsigned char block[8]) {
    cryptBlock([context](u32& left, u32& right) { encryptRounds(context, left, right); }, block);
}

void des_decrypt(const tagDesContext* context, unsigned char block[8]) {
    cryptBlock([context](u32& left, u32& right) { decryptRounds(context, left, right); }, block);
}

void tdea_encrypt(const tagDesContext schedules[3], unsigned char block[8]) {
    cryptBlock([schedules](u32& left, u32& right) { tdeaEncryptRounds(schedules, left, right); },
               block);
}

void tdea_decrypt(const tagDesContext schedules[3], unsigned char block[8]) {
    cryptBlock([schedules](u32& left, u32& right) { tdeaDecryptRounds(schedules, left, right); },
               block);
}

void des_decrypt_encrypt(const tagDesContext* first, const tagDesContext* second,
                         unsigned char block[8]) {
    cryptBlock(
        [first, second](u32& left, u32& right) {
            decryptRounds(first, left, right);
            encryptRounds(second, right, left);
            std::swap(left, right);
        },
        block);
}

void des_cbc_encrypt_blocks(const tagDesContext* schedules, bool triple, unsigned char chain[8],
                            const unsigned char* input, unsigned char* output,
                            std::size_t blocks) {
    if (triple)
        cbcEncrypt([schedules](u32& l, u32& r) { tdeaEncryptRounds(schedules, l, r); }, chain,
                   input, output, blocks);
    else
        cbcEncrypt([schedules](u32& l, u32& r) { encryptRounds(schedules, l, r); }, chain, input,
                   output, blocks);
}

void des_cbc_decrypt_blocks(const tagDesContext* schedules, bool triple, unsigned char chain[8],
                            const unsigned char* input, unsigned char* output,
                            std::size_t blocks) {
    if (triple)
        cbcDecrypt([schedules](u32& l, u32& r) { tdeaDecryptRounds(schedules, l, r); }, chain,
                   input, output, blocks);
    else
        cbcDecrypt([schedules](u32& l, u32& r) { decryptRounds(schedules, l, r); }, chain, input,
                   output, blocks);
}

void des_finalize(tagDesContext*) {}

void desx_initialize(const unsigned char key[16], tagDesxContext* context) {
    des_initialize(key, &context->des);
    for (int i = 0; i < 8; ++i) context->whitening[i] = key[8 + i];
}

void desx_encrypt(const tagDesxContext* context, unsigned char block[8]) {
    for (int i = 0; i < 8; ++i) block[i] ^= context->whitening[i];
    des_encrypt(&context->des, block);
    for (int i = 0; i < 8; ++i) block[i] ^= context->whitening[i];
}

void desx_decrypt(const tagDesxContext* context, unsigned char block[8]) {
    for (int i = 0; i < 8; ++i) block[i] ^= context->whitening[i];
    des_decrypt(&context->des, block);
    for (int i = 0; i < 8; ++i) block[i] ^= context->whitening[i];
}

void desx_finalize(tagDesxContext*) {}

}  // namespace libapdu
