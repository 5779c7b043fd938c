/*
 * Builds paths and repeatable file contents for container tests, and stores and reads files
 * through a CAdapter with the library's file helpers. storeFile gives the container's folders
 * directory descriptors before the file is made, and readFile selects the file before reading it.
 */
#include "support/container_files.h"

#include <gtest/gtest.h>

#include "libapdu.helper.h"

namespace testing_support {

libapdu::path fileIn(const libapdu::path& dir, libapdu::u16 fid) {
    libapdu::path p = dir;
    p.push_back(fid);
    return p;
}

libapdu::path joined(libapdu::path dir, std::initializer_list<libapdu::u16> more) {
    dir.insert(dir.end(), more);
    return dir;
}

libapdu::bytes pattern(std::size_t n, libapdu::u8 seed) {
    libapdu::bytes b(n);
    // Byte i is seed + 7*i modulo 256, so seed 0x10 gives 10 17 1E 25. Since 7 is odd, the
    // sequence only repeats after 256 bytes.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<libapdu::u8>(seed + i * 7);
    return b;
}

libapdu::bytes contentOf(libapdu::u16 fid, std::size_t size) {
    // Only the FID's low byte becomes the seed: 0x0B01 and 0x0C01 get the same content.
    return pattern(size, static_cast<libapdu::u8>(fid));
}

void storeFile(libapdu::CAdapter adapter, const libapdu::path& container, libapdu::u16 fid,
               const libapdu::bytes& data, bool readProtected) {
    libapdu::FileCreatePath(adapter, container, libapdu::FileMakeDirInfo(adapter));
    libapdu::FileCreateAndWrite(
        adapter, fileIn(container, fid),
        libapdu::FileMakeFileInfo(adapter, static_cast<libapdu::u16>(data.size()), readProtected),
        data);
}

libapdu::bytes readFile(libapdu::CAdapter adapter, const libapdu::path& file) {
    // FileRead is given only the adapter, so the file must be selected on the adapter's file facet
    // first.
    adapter.fs->select(file);
    return libapdu::FileRead(adapter);
}

void expectFileInfo(const libapdu::CFileInfo& info, libapdu::u8 type, libapdu::u16 size,
                    libapdu::u8 readAccess, libapdu::u8 writeAccess) {
    // EXPECT rather than ASSERT, so a mismatch in one field still lets the other three be checked
    // and reported.
    EXPECT_EQ(info.type, type);
    EXPECT_EQ(info.size, size);
    EXPECT_EQ(info.readAccess, readAccess);
    EXPECT_EQ(info.writeAccess, writeAccess);
}

}  // namespace testing_support
