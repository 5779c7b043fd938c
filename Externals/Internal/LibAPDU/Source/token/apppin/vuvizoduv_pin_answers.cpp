/*
 * Reads what the Vuvizoduv PIN facets need from card answers. fcpValue parses everything before
 * the two status bytes as TLV and takes one element of template 62. loginTypeOf reads byte 1 of
 * element 86 through it. challengeOf keeps the data of a ten-byte answer. Any shortfall raises
 * 0x6281.
 */
#include "apppin/vuvizoduv_pin_answers.h"

#include "tlv.h"

namespace libapdu {
namespace vuvizoduv {

namespace {

constexpr u32 TAG_FCP = 0x62;
constexpr u32 TAG_ATTRIBUTES = 0x86;
constexpr std::size_t LOGIN_TYPE_AT = 1;
constexpr std::size_t CHALLENGE = 8;
constexpr std::size_t STATUS_WORD = 2;

}  // namespace

const path LOGIN_TYPE_DIRECTORY = {0x3F00, 0x3000, 0x3002};
const bytes GET_CHALLENGE = {0x00, 0x84, 0x00, 0x00, 0x08};

bytes fcpValue(const bytes& answer, u8 tag) {
    if (answer.size() < STATUS_WORD) Raise(0x6281);
    try {
        const CTLV root(answer.data(), answer.size() - STATUS_WORD);
        return root.getChild(TAG_FCP).getChild(tag).asBytes();
    } catch (int) {
        // The reader's way of saying the element is not there, or not whole.
    }
    Raise(0x6281);
}

u8 loginTypeOf(const bytes& answer) {
    const bytes attributes = fcpValue(answer, TAG_ATTRIBUTES);
    // Element 86 must hold at least two bytes for byte 1 to exist.
    if (attributes.size() <= LOGIN_TYPE_AT) Raise(0x6281);
    return attributes[LOGIN_TYPE_AT];
}

bytes challengeOf(const bytes& answer) {
    if (answer.size() != CHALLENGE + STATUS_WORD) Raise(0x6281);
    return bytes(answer.begin(), answer.end() - STATUS_WORD);
}

}  // namespace vuvizoduv
}  // namespace libapdu
