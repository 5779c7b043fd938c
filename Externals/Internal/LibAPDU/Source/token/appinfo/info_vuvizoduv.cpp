/*
 * Sends the Vuvizoduv information commands and checks each answer's exact length. getData sends
 * GET DATA with INS CB and keeps the status word, so version, id and memory count it in their
 * length checks and strip it themselves. rnd builds its own GET CHALLENGE commands. Nothing is
 * kept between calls.
 */
#include "appinfo/info_vuvizoduv.h"

#include <algorithm>

namespace libapdu {

namespace {

constexpr std::size_t GET_DATA_BUFFER = 256;
constexpr std::size_t VERSION_ANSWER = 4 + 2;
constexpr std::size_t ID_BYTES = 8;
constexpr std::size_t LONG_MEMORY_ANSWER = 4 + 2;
constexpr std::size_t SHORT_MEMORY_ANSWER = 2 + 2;
constexpr u8 MEMORY_TOTAL = 0x10;
constexpr u8 MEMORY_FREE = 0x11;
// GET CHALLENGE gives no more than this at once.
constexpr unsigned long long CHALLENGE_PIECE = 8;

}  // namespace

CInfoVuvizoduv::CInfoVuvizoduv(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoVuvizoduv::getData(u8 cla, u8 p1, u8 p2) {
    bytes command;
    command << cla << 0xCB << p1 << p2 << 0x00;
    bytes answer(GET_DATA_BUFFER, 0);
    send(command, answer);
    checkSW(answer);
    return answer;
}

bytes CInfoVuvizoduv::version(u8) {
    bytes answer = getData(0x00, 0x00, 0x03);
    // The answer must be exactly four data bytes and the status word; anything else is 0x6281.
    if (answer.size() != VERSION_ANSWER) Raise(0x6281);
    answer.resize(answer.size() - 2);
    return answer;
}

bytes CInfoVuvizoduv::id(u8) {
    bytes answer = getData(0x80, 0x01, 0x14);
    answer.resize(answer.size() - 2);
    // The identifier is checked after the status word is cut and must be exactly eight bytes.
    if (answer.size() != ID_BYTES) Raise(0x6281);
    return answer;
}

u32 CInfoVuvizoduv::memory(u8 p2) {
    const bytes answer = getData(0x80, 0x01, p2);
    // Six bytes hold a four-byte big-endian figure (00 01 00 00 gives 65536) and four bytes hold a
    // two-byte one; any other length is 0x6281.
    if (answer.size() == LONG_MEMORY_ANSWER)
        return static_cast<u32>(answer[0]) << 24 | static_cast<u32>(answer[1]) << 16 |
               static_cast<u32>(answer[2]) << 8 | answer[3];
    if (answer.size() == SHORT_MEMORY_ANSWER) return static_cast<u32>(answer[0]) << 8 | answer[1];
    Raise(0x6281);
}

u32 CInfoVuvizoduv::memoryFree() { return memory(MEMORY_FREE); }

u32 CInfoVuvizoduv::memoryTotal() { return memory(MEMORY_TOTAL); }

bytes CInfoVuvizoduv::rnd(unsigned long long n) {
    bytes result;
    // Fetches pieces of at most 8: 20 bytes take 8, 8 and 4, and 0 sends nothing and gives an
    // empty result.
    for (unsigned long long left = n; left > 0;) {
        const u8 k = static_cast<u8>(std::min(left, CHALLENGE_PIECE));
        bytes command;
        command << 0x00 << 0x84 << 0x00 << 0x00 << k;
        bytes answer(k + 2u, 0);
        send(command, answer);
        checkSW(answer);
        // A shorter answer would leave fewer random bytes than the piece asked for.
        if (answer.size() != k + 2u) Raise(0x6281);
        result.insert(result.end(), answer.begin(), answer.end() - 2);
        left -= k;
    }
    return result;
}

}  // namespace libapdu
