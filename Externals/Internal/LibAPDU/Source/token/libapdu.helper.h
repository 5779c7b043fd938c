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
// How far FileCreateAndWrite came when a step raised: the create not yet asked for, asked for
// without the card confirming it (a create that raised may still have been carried out, its
// answer lost), or confirmed.
enum class FileCreation { NotTried, Unconfirmed, Confirmed };
// Creates the path's last element under its parent and writes data into it.
void FileCreateAndWrite(CAdapter adapter, path p, CFileInfo info, const bytes& data);
// The same, keeping `creation` up to date for a caller that undoes only what it made.
void FileCreateAndWrite(CAdapter adapter, path p, CFileInfo info, const bytes& data,
                        FileCreation& creation);
// Deletes the element at the path; a directory with everything below it.
void FileDeletePath(CAdapter adapter, path p);

std::string base64_encode(const bytes& data);
bytes base64_decode(const std::string& text);
void reverseBuf(bytes& data);

}  // namespace libapdu
