// Commands of the Vuvizoduv card that several facets send: SELECT by path, and CREATE FILE
// with its fixed FCP templates for a file, a directory, a key file and a named directory. Every template opens with life-cycle status 04 (tag 8A),
// the identifier (83) and the size (80); the security attributes (86) are pairs whose odd
// bytes are the access conditions.
#pragma once

#include "libapdu.h"

namespace libapdu {
namespace vuvizoduv {

// SELECT by path from 3F00 (80 A4 08 0C), every identifier high byte first, then Le 00. The
// file system, PIN and biometric facets all select so. A path of more identifiers than the
// one-byte Lc can carry raises 0x6B00; nothing is built.
bytes selectPathCommand(const path& p);

// A file with read access R and write access W; `name` (possibly empty) goes in as tag 84.
bytes createFileCommand(u16 fid, const CFileInfo& info, const bytes& name);
// A directory whose every condition is the write access.
bytes createDirectoryCommand(u16 fid, const CFileInfo& info);
// A key file guarded by the user PIN reference.
bytes createKeyFileCommand(u16 fid, u16 size, u8 userPin);
// The named directory 00nn carrying `dfName` (16 bytes).
bytes createNamedDirectoryCommand(u8 nn, const bytes& dfName, const CFileInfo& info);

}  // namespace vuvizoduv
}  // namespace libapdu
