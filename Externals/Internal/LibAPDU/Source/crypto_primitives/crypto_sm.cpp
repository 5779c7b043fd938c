// Secure-messaging encryption, decryption and MACs over triple DES.
#include "crypto_sm.h"

#include "crypto_context.h"

namespace libapdu {
namespace {

// CBC set-up with a 16- or 24-byte key and an 8-byte or empty (zero) vector.
bool cbcInit(CryptoContext& context, std::int32_t direction, const bytes& key, const bytes& iv) {
    if (!fitsApi(key.size()) || !fitsApi(iv.size())) return false;
    return hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, direction, key.data(),
                           apiLength(key.size()), iv.empty() ? nullptr : iv.data(),
                           apiLength(iv.size())) == HV_SUCCESS;
}

void encrypt(const bytes& key, const bytes& data, bytes& output, const bytes& iv) {
    CryptoContext context;
    if (!cbcInit(context, HV_ENCRYPT, key, iv) || !fitsApi(data.size())) return;
    const std::int32_t length = apiLength(data.size());
    std::int32_t cipherLength = 0;
    if (hvCryptoCbcFinal(context.get(), data.data(), length, HV_PAD_ISO9797_M2, nullptr,
                         &cipherLength) != HV_SUCCESS)
        return;
    output.resize(static_cast<std::size_t>(cipherLength));
    hvCryptoCbcFinal(context.get(), data.data(), length, HV_PAD_ISO9797_M2, output.data(),
                     &cipherLength);
}

void mac(hvCryptoAlgorithm algorithm, std::int32_t paddingMode, const bytes& key, const bytes& data,
         bytes& result) {
    result.resize(8);
    CryptoContext context;
    if (!fitsApi(key.size()) || !fitsApi(data.size())) return;
    if (hvCryptoMacInit(context.get(), algorithm, key.data(), apiLength(key.size())) != HV_SUCCESS)
        return;
    u8 value[8];
    std::int32_t length = 0;
    std::uint32_t status = hvCryptoMacUpdate(context.get(), data.data(), apiLength(data.size()));
    if (status == HV_SUCCESS)
        status = hvCryptoMacResult(context.get(), paddingMode, value, &length);
    if (status == HV_SUCCESS) std::memcpy(result.data(), value, sizeof value);
}

}  // namespace

void crypto_sm_enc(const bytes& key, const bytes& data, bytes& output, const bytes& iv) {
    encrypt(key, data, output, iv);
}

void crypto_sm_enc_rozira(const bytes& key, const bytes& data, bytes& output, const bytes& iv) {
    encrypt(key, data, output, iv);
}

bool crypto_sm_dec(const bytes& key, const bytes& data, bytes& output, const bytes& iv) {
    CryptoContext context;
    if (!cbcInit(context, HV_DECRYPT, key, iv) || !fitsApi(data.size())) return false;
    const std::int32_t length = apiLength(data.size());
    // The query deciphers on trial: it fails for data that is not whole blocks or whose
    // padding does not check, before anything is written.
    std::int32_t plainLength = 0;
    if (hvCryptoCbcFinal(context.get(), data.data(), length, HV_PAD_ISO9797_M2, nullptr,
                         &plainLength) != HV_SUCCESS)
        return false;
    const std::int32_t expected = plainLength;
    // A few spare bytes so that the API never sees a null output, even for empty plain text.
    bytes plain(static_cast<std::size_t>(expected) + 8);
    const std::uint32_t status = hvCryptoCbcFinal(context.get(), data.data(), length,
                                                  HV_PAD_ISO9797_M2, plain.data(), &plainLength);
    if (status != HV_SUCCESS || plainLength != expected) {
        wipe(plain);
        return false;
    }
    plain.resize(static_cast<std::size_t>(expected));
    // The caller's old contents go with `plain` and are wiped there.
    output.swap(plain);
    wipe(plain);
    return true;
}

void crypto_sm_mac(const bytes& key, const bytes& data, bytes& result) {
    mac(hvCryptoAlgDES3, HV_PAD_ISO9797_M2, key, data, result);
}

void crypto_sm_mac_rozira(const bytes& key, const bytes& data, bytes& result) {
    mac(hvCryptoAlgDES3_Lite, HV_PAD_ISO9797_M2, key, data, result);
}

void crypto_sm_mac_velt(const bytes& key, const bytes& data, bytes& result) {
    mac(hvCryptoAlgDES3_Lite, HV_PAD_ZEROS, key, data, result);
}

}  // namespace libapdu
