/*
 * Carries out reads and writes of the current file one family-sized chunk at a time, builds
 * SELECT-by-path commands, and holds the range and identifier checks shared by the families. read
 * and write each check the range first, then walk the buffer in `bit_size` steps, so a chunk's
 * file offset is the start offset plus its position.
 */
#include "appfs/fs_common.h"

#include <algorithm>

#include "libapdu.helper.h"

namespace libapdu {

namespace {
const u16 MASTER_FILE = 0x3F00;
}  // namespace

void CFSCommon::checkRange(u16 offset, std::size_t length, u16 code) {
    // Subtracting rather than adding keeps the test from wrapping: offset 0xFFF0 with length 0x10
    // ends exactly at 0x10000 and passes, while length 0x11 raises.
    if (length > 0x10000u - offset) Raise(code);
}

void CFSCommon::checkInside(const CFileInfo& file, std::size_t offset, std::size_t length, u16 code) {
    // The offset is tested first, so `file.size - offset` cannot underflow.
    if (offset > file.size || length > file.size - offset) Raise(code);
}

path CFSCommon::fromMasterFile(path p, const path& home) {
    // An empty path becomes `home` itself; {1000} under home {3F00, 5000} becomes {3F00, 5000,
    // 1000}.
    if (p.empty() || p.front() != MASTER_FILE) p.insert(p.begin(), home.begin(), home.end());
    return p;
}

void CFSCommon::read(bytes& buffer, u16 offset) {
    if (buffer.empty()) return;
    checkRange(offset, buffer.size(), 0x6282);
    const std::size_t n = bit_size();
    // A family without a chunk length cannot fill the buffer: that is no success.
    if (n == 0) Raise(0x6282);
    bytes chunk;
    for (std::size_t pos = 0; pos < buffer.size(); pos += n) {
        // The last chunk takes only what remains: a 300-byte buffer with chunks of 128 reads 128,
        // 128, then 44.
        chunk.assign(std::min(n, buffer.size() - pos), 0);
        read_bit(chunk, static_cast<u16>(offset + pos));
        // The family promises a chunk of the length asked; never copy beyond it.
        if (chunk.size() != std::min(n, buffer.size() - pos)) Raise(0x6282);
        std::copy(chunk.begin(), chunk.end(), buffer.begin() + pos);
    }
}

void CFSCommon::write(const bytes& data, u16 offset) {
    if (data.empty()) return;
    checkRange(offset, data.size(), 0x6A84);
    const std::size_t n = bit_size();
    if (n == 0) Raise(0x6A84);
    for (std::size_t pos = 0; pos < data.size(); pos += n) {
        const std::size_t take = std::min(n, data.size() - pos);
        const bytes chunk(data.begin() + pos, data.begin() + pos + take);
        write_bit(chunk, static_cast<u16>(offset + pos));
    }
}

bytes CFSCommon::selectPathCommand(u8 cla, u8 ins, u8 p2, const path& fromMf) {
    const u8 P1_MF = 0x00;
    const u8 P1_PATH = 0x08;
    bytes command;
    command << cla << ins;
    if (fromMf.empty()) {
        command << P1_MF << p2;
    } else {
        // Two bytes per FID behind a one-byte Lc.
        if (fromMf.size() > 0xFF / 2) Raise(0x6B00);
        bytes fids;
        for (u16 fid : fromMf) add_w(fids, fid);
        command << P1_PATH << p2;
        add_1(command, fids);
    }
    command << 0x00;
    return command;
}

u8 CFSCommon::pinUser() { return PinExtractAccess(applet()->pin()->pathUser()); }

void CFSCommon::valid_name(u16 fid) {
    if (fid == 0x0000 || fid == 0xFFFF || fid == 0x3FFF || fid == 0x3F00) Raise(0x6900);
}

bool CFSCommon::isFips() { return (applet()->info()->isFips() & 1) != 0; }

}  // namespace libapdu
