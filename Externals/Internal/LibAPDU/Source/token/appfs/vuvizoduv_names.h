// How the Vuvizoduv card names what lies below the home directory. Every directory there is
// a DF in the home directory whose 16-byte DF name spells its logical path: the identifiers
// one after another, each low byte first, filled up with 00. Object files of the private and
// public directories carry short ASCII names of their own.
#pragma once

#include "libapdu.h"

namespace libapdu {
namespace vuvizoduv {

constexpr std::size_t DF_NAME_LENGTH = 16;
// Identifiers that fit one DF name.
constexpr std::size_t MAX_LOGICAL_DEPTH = DF_NAME_LENGTH / 2;

// The DF name of a logical path of at most MAX_LOGICAL_DEPTH identifiers; a longer path is
// the caller's fault and raises 0x6B00.
bytes dfNameOf(const path& logical);

// The logical path a DF name spells: the name cut or filled with 00 to 16 bytes, read as
// 8 identifiers low byte first, trailing 0000 dropped.
path logicalPathOf(const u8* name, std::size_t length);
inline path logicalPathOf(const bytes& name) { return logicalPathOf(name.data(), name.size()); }

// The name a new file `fid` gets in `directory` (a card path): "kxs"/"kss" with the low
// byte in hexadecimal for 0200-021D and 0220-023D of the private directory, "kxc"/"ksc"
// with two digits for 8400-841D and 8420-843D of the public one; empty for anything else.
bytes objectFileName(const path& directory, u16 fid);

}  // namespace vuvizoduv
}  // namespace libapdu
