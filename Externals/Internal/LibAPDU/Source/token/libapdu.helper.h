// File-path helpers over a facet adapter, and base64.
#pragma once

#include <string>

#include "libapdu.h"

namespace libapdu {

// The low byte of the path's last FID: the PIN reference that serves as an access byte.
u8 PinExtractAccess(const path& p);
// A directory {2, 0, free, user PIN} and a file {1, size, user PIN or free, user PIN}.
CFileInfo FileMakeDirInfo(CAdapter adapter);
CFileInfo FileMakeFileInfo(CAdapter adapter, u16 size, bool isPrivate);
// The whole file that the adapter's file system has selected.
bytes FileRead(CAdapter adapter);
// Creates every missing element of the path, each with the given descriptor.
void FileCreatePath(CAdapter adapter, const path& p, CFileInfo info);
// Creates the path's last element under its parent and writes data into it.
void FileCreateAndWrite(CAdapter adapter, path p, CFileInfo info, const bytes& data);
// Deletes the element at the path; a directory with everything below it.
void FileDeletePath(CAdapter adapter, path p);

std::string base64_encode(const bytes& data);
bytes base64_decode(const std::string& text);
void reverseBuf(bytes& data);

}  // namespace libapdu
