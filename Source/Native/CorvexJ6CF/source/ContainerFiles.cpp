// The fixed container layout and the seven container files with their initial sizes.
#include "ContainerFiles.h"

#include <algorithm>

#include "libapdu.internal.h"

namespace BRNC {
namespace APDUSupport {

namespace {
const libapdu::u16 FILE_NOT_FOUND = 0x6A82;
const std::size_t MASKS_KEY_INIT_SIZE = 64;
const std::size_t PRIMARY_KEY_INIT_SIZE = 80;
const std::size_t HEADER_KEY_INIT_SIZE = 2048;
const std::size_t MASKS2_KEY_INIT_SIZE = 64;
const std::size_t PRIMARY2_KEY_INIT_SIZE = 80;
const std::size_t NAME_KEY_INIT_SIZE = 96;
const std::size_t DEFAULT_KC_INIT_SIZE = 8;
}  // namespace

const libapdu::path CONTAINER_ROOT = {0xE00E, 0x0B00};

libapdu::path ContainerPath(unsigned short container) {
    libapdu::path p = CONTAINER_ROOT;
    p.push_back(container);
    return p;
}

libapdu::path ContainerFilePath(unsigned short container, int fileId) {
    // File identifiers are 16 bits wide. Cut to its low bits, a wider value would name
    // another file (0x1F001 would be F001); there is no such file.
    if (fileId < 0 || fileId > 0xFFFF) libapdu::Raise(FILE_NOT_FOUND);
    libapdu::path p = ContainerPath(container);
    p.push_back(static_cast<libapdu::u16>(fileId));
    return p;
}

std::size_t MvFileInfo::CalcInitFileSize(std::size_t dataSize) const {
    return std::max(dataSize, m_initSize);
}

const MvFileInfo mvfi[MVFI_COUNT] = {
    {0xF001, MvFileInfo::READ_PROTECTED, MASKS_KEY_INIT_SIZE, "MASKS_KEY_INIT_SIZE"},
    {0xF002, MvFileInfo::READ_PROTECTED, PRIMARY_KEY_INIT_SIZE, "PRIMARY_KEY_INIT_SIZE"},
    {0xF003, 0, HEADER_KEY_INIT_SIZE, "HEADER_KEY_INIT_SIZE"},
    {0xF004, MvFileInfo::READ_PROTECTED, MASKS2_KEY_INIT_SIZE, "MASKS2_KEY_INIT_SIZE"},
    {0xF005, MvFileInfo::READ_PROTECTED, PRIMARY2_KEY_INIT_SIZE, "PRIMARY2_KEY_INIT_SIZE"},
    {0xF006, 0, NAME_KEY_INIT_SIZE, "NAME_KEY_INIT_SIZE"},
    {0xF007, 0, DEFAULT_KC_INIT_SIZE, "DEFAULT_KC_INIT_SIZE"},
};

const MvFileInfo* FindContainerFile(int fileId) {
    for (const MvFileInfo& entry : mvfi) {
        if (entry.m_fileId == fileId) return &entry;
    }
    return nullptr;
}

}  // namespace APDUSupport
}  // namespace BRNC
