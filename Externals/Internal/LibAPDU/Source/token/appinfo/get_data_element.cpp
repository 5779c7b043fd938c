/*
 * Walks a GET DATA answer down a chain of tags and returns the value found there, either as bytes
 * or read as a number; every failure to read is raised as 0x6281.
 */
#include "appinfo/get_data_element.h"

#include "tlv.h"

namespace libapdu {

bytes getDataElement(const bytes& answer, std::initializer_list<u8> tags) {
    if (answer.size() < 2) Raise(0x6281);
    try {
        CTLV element(answer.data(), answer.size() - 2);
        for (u8 tag : tags) element = element.getChild(tag);
        return element.asBytes();
    } catch (int) {
        Raise(0x6281);
    }
}

u32 getDataNumber(const bytes& answer, std::initializer_list<u8> tags) {
    const bytes value = getDataElement(answer, tags);
    return CTLV::getle(value.data(), value.size());
}

}  // namespace libapdu
