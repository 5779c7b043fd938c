// Container files stored and read back through a token's facets the way the bridge does it,
// and an opening of a family's applet over a simulated card that outlives it, so a second
// opening sees what the first one left on the card.
#pragma once

#include <initializer_list>

#include "libapdu.h"
#include "libapdu.internal.h"

namespace testing_support {

libapdu::path fileIn(const libapdu::path& dir, libapdu::u16 fid);
// The path `more` below `dir`.
libapdu::path joined(libapdu::path dir, std::initializer_list<libapdu::u16> more);
// n bytes that differ from one seed to the next.
libapdu::bytes pattern(std::size_t n, libapdu::u8 seed);
// The content a test gives the file `fid`: `size` bytes that differ from file to file.
libapdu::bytes contentOf(libapdu::u16 fid, std::size_t size);

// Creates the container's missing folders, then the file of the data's size, and writes it.
void storeFile(libapdu::CAdapter adapter, const libapdu::path& container, libapdu::u16 fid,
               const libapdu::bytes& data, bool readProtected);
libapdu::bytes readFile(libapdu::CAdapter adapter, const libapdu::path& file);

// Checks every field of a file descriptor, each failure named by its field.
void expectFileInfo(const libapdu::CFileInfo& info, libapdu::u8 type, libapdu::u16 size,
                    libapdu::u8 readAccess, libapdu::u8 writeAccess);

// A fresh applet with fresh facets, its application selected on the card.
template <class Applet>
struct Opening {
    explicit Opening(libapdu::ISender& card) : applet(&card) { applet.selectTokenApp(); }

    libapdu::IAppFS& fs() { return *applet.fs(); }
    libapdu::IAppPin& pin() { return *applet.pin(); }
    libapdu::CAdapter adapter() { return libapdu::AppletToAdapter(&applet); }
    void login(const libapdu::bytes& pin) {
        applet.pin()->select(applet.pin()->pathUser());
        applet.pin()->login(pin);
    }
    void storeFile(const libapdu::path& container, libapdu::u16 fid, const libapdu::bytes& data,
                   bool readProtected) {
        testing_support::storeFile(adapter(), container, fid, data, readProtected);
    }
    libapdu::bytes readFile(const libapdu::path& container, libapdu::u16 fid) {
        return testing_support::readFile(adapter(), fileIn(container, fid));
    }

    Applet applet;
};

}  // namespace testing_support
