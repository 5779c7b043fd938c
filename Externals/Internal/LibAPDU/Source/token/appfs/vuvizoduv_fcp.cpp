#include "appfs/vuvizoduv_fcp.h"

#include "tlv.h"

namespace libapdu {
namespace vuvizoduv {

namespace {

constexpr u32 TAG_FCP = 0x62;
constexpr u32 TAG_SIZE = 0x80;
constexpr u32 TAG_FID = 0x83;
constexpr u32 TAG_DF_NAME = 0x84;
constexpr u32 TAG_ATTRIBUTES = 0x86;
constexpr u32 TAG_KIND = 0x87;
constexpr u32 TAG_ITEM = 0xD2;
constexpr std::size_t FID_LENGTH = 2;

// The answer without its status word; an answer too short to hold one has no data.
std::size_t dataLength(const bytes& answer) { return answer.size() < 2 ? 0 : answer.size() - 2; }

// The value of one tag inside the template, or nothing. The readers throw a plain 0 for
// anything they cannot read.
std::optional<bytes> fcpValue(const bytes& answer, u32 tag) {
    try {
        const CBERTLV root(answer.data(), dataLength(answer));
        return root.getChild(TAG_FCP).getChild(tag).asBytes();
    } catch (int) {
        return std::nullopt;
    }
}

}  // namespace

Fcp readFcp(const bytes& answer) {
    Fcp fcp;
    const std::optional<bytes> kind = fcpValue(answer, TAG_KIND);
    if (kind && kind->size() == 1) fcp.kind = kind->front();
    const std::optional<bytes> size = fcpValue(answer, TAG_SIZE);
    if (size) fcp.size = static_cast<u16>(CBERTLV::getle(size->data(), size->size()) & 0xFFFF);
    fcp.attributes = fcpValue(answer, TAG_ATTRIBUTES);
    fcp.dfName = fcpValue(answer, TAG_DF_NAME);
    return fcp;
}

bool hasFcp(const bytes& answer) {
    try {
        const CBERTLV root(answer.data(), dataLength(answer));
        root.getChild(TAG_FCP);
        return true;
    } catch (int) {
        return false;
    }
}

u16 fcpFileId(const bytes& answer) {
    const std::optional<bytes> fid = fcpValue(answer, TAG_FID);
    if (!fid || fid->size() != FID_LENGTH) Raise(0x6281);
    return static_cast<u16>((*fid)[0] << 8 | (*fid)[1]);
}

std::vector<bytes> listItems(const bytes& answer) {
    std::vector<bytes> items;
    try {
        const CBERTLV root(answer.data(), dataLength(answer));
        std::optional<CBERTLV> item = root.getChild(TAG_ITEM);
        while (true) {
            items.push_back(item->asBytes());
            item = root.getChild(TAG_ITEM, &*item);
        }
    } catch (int) {
        // No further item, or one the card garbled: the walk ends here.
    }
    return items;
}

}  // namespace vuvizoduv
}  // namespace libapdu
