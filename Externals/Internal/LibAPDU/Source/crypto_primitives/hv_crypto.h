// Flat cryptographic API of the token library over a caller-owned context: digests (MD5,
// SHA-1), triple DES in CBC and ECB, CBC-MACs, PKCS#12 key derivation, random bytes and
// memory that is wiped when freed. Every operation returns a status (0 = success); nothing is
// thrown or logged.
//
// Calling order: an initialising call with an algorithm function, any number of steps, one
// final step (a length query may precede it), and always hvCryptoFree, also after a failure.
#pragma once

#include <openssl/sha.h>

#include <cstdint>

#include "des.h"
#include "md5.h"

struct tag_CryptoContext;

// Selects and sets up an algorithm: (context, direction, key, key length) -> status.
typedef std::uint32_t (*hvCryptoAlgorithm)(tag_CryptoContext* context, std::int32_t direction,
                                           const void* key, std::int32_t keyLength);
// One step of the algorithm: a digest update or final, or one cipher block.
typedef std::uint32_t (*hvCryptoPerformFunction)(tag_CryptoContext* context, const void* input,
                                                 std::int32_t inputLength, void* output,
                                                 std::int32_t* outputLength);
typedef void (*hvCryptoFreeHook)(tag_CryptoContext* context);

// Statuses of the API.
enum : std::uint32_t {
    HV_SUCCESS = 0,
    HV_BAD_ARGUMENT = 0xFFFF0004,      // null pointer, negative length, unsupported mode, wrong
                                       // key or vector length, algorithm of the wrong kind
    HV_BAD_PADDING = 0xFFFF0005,       // padding found while decrypting does not check
    HV_NOT_WHOLE_BLOCKS = 0xFFFF0006,  // data that must fill whole blocks does not
    HV_OUT_OF_MEMORY = 0xFFFF0007,
    HV_RANDOM_FAILED = 0xFFFF0008,  // the system's random source gave no bytes
};

// Padding modes of the final CBC and MAC steps.
enum : std::int32_t {
    HV_PAD_NONE = 0,
    HV_PAD_PKCS5 = 1,
    HV_PAD_ISO9797_M2 = 2,  // 80 then zero bytes
    HV_PAD_ZEROS = 3,       // zero bytes only when data is pending; encryption and MACs only
};

enum : std::int32_t { HV_ENCRYPT = 0, HV_DECRYPT = 1 };

// Needs no heap: everything lives in fixed arrays, so callers keep it on the stack.
struct tag_CryptoContext {
    hvCryptoFreeHook freeHook;
    hvCryptoAlgorithm algorithm;  // identifies the algorithm; compared by identity
    hvCryptoPerformFunction perform;
    std::uint32_t direction;  // HV_ENCRYPT or HV_DECRYPT; ciphers only
    union {
        libapdu::MD5_CTX md5;
        SHAstate_st sha1;
        libapdu::tagDesContext des[3];  // K1, K2, K3
    } algState;
    unsigned char chain[64];    // CBC chaining value
    unsigned char block[64];    // pending block, or the deciphered block held back
    std::int32_t pos;           // bytes in block
    std::int32_t blockLength;   // 8 for the triple-DES algorithms, 0 for digests
    std::int32_t digestLength;  // 16 for MD5, 20 for SHA-1, 0 for ciphers
    std::int32_t keyLength;     // 16 or 24 for the triple-DES algorithms, 0 for digests
};

extern "C" {

std::uint32_t hvCryptoAlgMD5(tag_CryptoContext* context, std::int32_t direction, const void* key,
                             std::int32_t keyLength);
std::uint32_t hvCryptoAlgSHA1(tag_CryptoContext* context, std::int32_t direction, const void* key,
                              std::int32_t keyLength);
// Triple DES with a 16-byte (K3 = K1) or 24-byte key: E_K3(D_K2(E_K1(x))).
std::uint32_t hvCryptoAlgDES3(tag_CryptoContext* context, std::int32_t direction, const void* key,
                              std::int32_t keyLength);
// The same schedules, but every block is single DES under K1; the MAC result then applies
// D_K2 and E_K3 to the last chaining value (the retail MAC).
std::uint32_t hvCryptoAlgDES3_Lite(tag_CryptoContext* context, std::int32_t direction,
                                   const void* key, std::int32_t keyLength);

std::uint32_t hvCryptoHashInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm);
std::uint32_t hvCryptoHashUpdate(tag_CryptoContext* context, const void* data, std::int32_t length);
// With a null output only reports the digest length.
std::uint32_t hvCryptoHashResult(tag_CryptoContext* context, void* output,
                                 std::int32_t* outputLength);

// A null vector means a zero vector.
std::uint32_t hvCryptoCbcInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                              std::int32_t direction, const void* key, std::int32_t keyLength,
                              const void* iv, std::int32_t ivLength);
// With a null output these are length queries that leave the context as it was.
std::uint32_t hvCryptoCbc(tag_CryptoContext* context, const void* input, std::int32_t length,
                          void* output, std::int32_t* outputLength);
std::uint32_t hvCryptoCbcFinal(tag_CryptoContext* context, const void* input, std::int32_t length,
                               std::int32_t paddingMode, void* output, std::int32_t* outputLength);

std::uint32_t hvCryptoEcbInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                              std::int32_t direction, const void* key, std::int32_t keyLength);
std::uint32_t hvCryptoEcb(tag_CryptoContext* context, const void* input, std::int32_t length,
                          void* output);

std::uint32_t hvCryptoMacInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                              const void* key, std::int32_t keyLength);
std::uint32_t hvCryptoMacUpdate(tag_CryptoContext* context, const void* data, std::int32_t length);
std::uint32_t hvCryptoMacUpdatePadded(tag_CryptoContext* context, const void* data,
                                      std::int32_t length, std::int32_t paddingMode);
// Writes the whole last block (8 bytes); padding mode 0 is refused.
std::uint32_t hvCryptoMacResult(tag_CryptoContext* context, std::int32_t paddingMode, void* output,
                                std::int32_t* outputLength);

// PKCS#12 (RFC 7292, appendix B.2) from a byte password, which is first formatted as
// 00 b for every byte b, then 00 00.
std::uint32_t hvCryptoPbePkcs12(hvCryptoAlgorithm hash, const void* password,
                                std::int32_t passwordLength, const void* salt,
                                std::int32_t saltLength, std::int32_t iterations, std::uint8_t id,
                                void* output, std::int32_t outputLength);
// The same with the password already formatted.
std::uint32_t hvCryptoPbePkcs12_Raw(hvCryptoAlgorithm hash, const void* password,
                                    std::int32_t passwordLength, const void* salt,
                                    std::int32_t saltLength, std::int32_t iterations,
                                    std::uint8_t id, void* output, std::int32_t outputLength);

// Bytes from the system's cryptographic random source. Only the system source exists: a
// non-null random context is refused.
std::uint32_t hvCryptoRandomGenerate(void* randomContext, void* output, std::int32_t length);

// Runs the algorithm's release step and wipes the whole record.
std::uint32_t hvCryptoFree(tag_CryptoContext* context);
std::uint32_t hvZeroMemory(void* memory, std::int32_t length);

}  // extern "C"

// Memory whose contents are wiped when it is freed; a length of 0 or less gives null.
void* hvAllocateMemory(std::int32_t length);
void hvFreeMemory(void* memory);
