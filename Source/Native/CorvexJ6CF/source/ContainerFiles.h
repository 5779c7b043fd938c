// Where the provider's key containers live on a token, and the files a container may hold.
#pragma once

#include <cstddef>

#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

// E00E / 0B00, under the applet family's application directory.
extern const libapdu::path CONTAINER_ROOT;

libapdu::path ContainerPath(unsigned short container);
// Raises 0x6A82, file not found, for an identifier outside 0 to 0xFFFF.
libapdu::path ContainerFilePath(unsigned short container, int fileId);

// One file that the module creates when the provider first stores it.
struct MvFileInfo {
    // Bit 0: reading needs the user PIN.
    static const unsigned char READ_PROTECTED = 0x01;

    unsigned short m_fileId;
    unsigned char m_flags;
    std::size_t m_initSize;
    const char* m_name;

    // Never smaller than the data, never smaller than the size the provider expects to grow to.
    std::size_t CalcInitFileSize(std::size_t dataSize) const;
};

const std::size_t MVFI_COUNT = 7;
extern const MvFileInfo mvfi[MVFI_COUNT];

// The table entry of the file, or null for a file the module does not create.
const MvFileInfo* FindContainerFile(int fileId);

}  // namespace APDUSupport
}  // namespace BRNC
