/*
 * Asks the card's application manager for its memory figures and makes the token applet current
 * again afterwards; it also fetches card random data in pieces. Quorvel3GetMemory runs
 * memoryQuery, which selects the manager and then reads its file-system record. From the result
 * and the flag memoryQuery sets, it decides whether selectTokenAppAgain must follow.
 * Quorvel3GetMemoryInternal runs the same query but never reselects.
 */
#include "appinfo/info_common.h"

#include <algorithm>

namespace libapdu {

namespace {
const bytes QUORVEL3_SELECT_APP_MANAGER = {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00,
                                           0x00, 0x04, 0x48, 0xFF, 0x00, 0x00};
const bytes QUORVEL3_GET_FS_INFO = {0x80, 0xEC, 0xA2, 0x10};

// The record's two lengths, status word included.
constexpr std::size_t SHORT_RECORD = 46;
constexpr std::size_t LONG_RECORD = 58;
// The manager's SELECT on a card without one: the selection stays as it was.
constexpr u16 NO_MANAGER = 0x6A82;
}  // namespace

int CInfoCommon::Quorvel3GetMemoryInternal(u32* total, u32* free) {
    bool managerMayBeCurrent = false;
    return memoryQuery(total, free, managerMayBeCurrent);
}

int CInfoCommon::memoryQuery(u32* total, u32* free, bool& managerMayBeCurrent) {
    bytes answer(258, 0);
    try {
        sendMoving(QUORVEL3_SELECT_APP_MANAGER, answer);
        checkSW(answer);
    } catch (const IException& e) {
        // Only 0x6A82 shows that the selection stayed as it was; any other code, or a non-card
        // exception below, leaves open that the manager became current.
        managerMayBeCurrent = e.code() != NO_MANAGER;
        return -1;
    } catch (...) {
        managerMayBeCurrent = true;
        return -1;
    }
    try {
        answer.assign(258, 0);
        send(QUORVEL3_GET_FS_INFO, answer);
        checkSW(answer);
    } catch (...) {
        return -2;
    }
    if (answer.size() != SHORT_RECORD && answer.size() != LONG_RECORD) return -2;

    if (total) {
        // A × 512 × B can pass 32 bits; such a card is reported as having the most
        // memory a u32 can say rather than a wrapped figure.
        const unsigned long long a = fromLittleEndian<u32>(&answer[16]);
        const unsigned long long b = fromLittleEndian<u32>(&answer[20]);
        // a is below 2^32, so a × 512 stays below 2^41; the product with b is formed only when it
        // fits, e.g. a = 2^20 and b = 2^12 give 2^41, which saturates.
        const unsigned long long unit = a * 512u;  // below 2^41
        *total = (b != 0 && unit > 0xFFFFFFFFull / b) ? 0xFFFFFFFFu : static_cast<u32>(unit * b);
    }
    // The last four data bytes of either record: in a 46-byte answer, bytes 40 to 43, just before
    // the status word.
    if (free) *free = fromLittleEndian<u32>(&answer[answer.size() - 6]);
    return 0;
}

bytes CInfoCommon::randomInPieces(u8 cla, u8 ins, unsigned long long n,
                                  unsigned long long piece) {
    bytes out;
    for (unsigned long long left = n; left > 0;) {
        // Example: n = 300 with piece = 128 sends pieces of 128, 128 and 44; n = 0 sends nothing
        // and returns an empty result.
        const u8 k = static_cast<u8>(std::min(left, piece));
        bytes command;
        command << cla << ins << 0x00 << 0x00 << k;
        bytes answer(k + 2u, 0);
        send(command, answer);
        checkSW(answer);
        if (answer.size() != k + 2u) Raise(0x6281);
        out.insert(out.end(), answer.begin(), answer.end() - 2);
        left -= k;
    }
    return out;
}

bool CInfoCommon::Quorvel3GetMemory(u32* total, u32* free) {
    bool managerMayBeCurrent = false;
    switch (memoryQuery(total, free, managerMayBeCurrent)) {
        case 0:
            selectTokenAppAgain();
            return true;
        case -2:
            selectTokenAppAgain();
            return false;
        default:
            if (managerMayBeCurrent) selectTokenAppAgain();
            return false;
    }
}

void CInfoCommon::selectTokenAppAgain() {
    try {
        applet()->selectTokenApp();
        return;
    } catch (...) {
    }
    applet()->selectTokenApp();
}

}  // namespace libapdu
