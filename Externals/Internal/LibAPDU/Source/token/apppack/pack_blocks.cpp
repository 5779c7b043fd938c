/*
 * Zero-pads a buffer to whole 8-byte blocks; for example, 13 bytes become 16.
 */
#include "apppack/pack_blocks.h"

namespace libapdu {

namespace {
const std::size_t BLOCK = 8;
}  // namespace

void padToBlock(bytes& data) { data.resize((data.size() + BLOCK - 1) / BLOCK * BLOCK, 0x00); }

}  // namespace libapdu
