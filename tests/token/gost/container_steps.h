// The provider's container operations as the bridge carries them out through a token's
// facets: open (with create), close (with removal), store, read and delete a container file.
// The library's tests meet the card with the same sequence of facet calls as the provider.
#pragma once

#include "libapdu.h"
#include "libapdu.internal.h"

namespace gost_testing {

// A container file: its initial size, and whether its content needs the user PIN.
struct ContainerFile {
    libapdu::u16 fid;
    libapdu::u16 initialSize;
    bool readProtected;
};

// The container folder E00E / 0B00 / `container`.
libapdu::path containerPath(libapdu::u16 container);
// The containers that E00E / 0B00 holds; none when the folder is missing.
std::vector<libapdu::u16> containers(libapdu::CAdapter adapter);

// Missing, the container is created with its missing folders when `create` is set and
// reported as not found (0x6A82) otherwise.
void openContainer(libapdu::CAdapter adapter, libapdu::u16 container, bool create);
void closeContainer(libapdu::CAdapter adapter, libapdu::u16 container, bool remove);
// An existing file is written when the data fits (else 0x6A84, nothing sent); a missing one
// is made at its initial size, or the data's when larger, and written; a file that this call
// made and could not write is removed again, best effort.
void storeContainerFile(libapdu::CAdapter adapter, libapdu::u16 container,
                        const ContainerFile& file, const libapdu::bytes& data);
// The whole file, as its size gives it.
libapdu::bytes readContainerFile(libapdu::CAdapter adapter, libapdu::u16 container,
                                 libapdu::u16 fid);
void deleteContainerFile(libapdu::CAdapter adapter, libapdu::u16 container, libapdu::u16 fid);

}  // namespace gost_testing
