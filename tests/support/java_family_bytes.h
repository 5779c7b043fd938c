// The command bytes of the Java and Minsa applets as tests expect them on the wire, written
// out literally, with the card answers that the scripted transcripts share.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "libapdu.internal.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

namespace javatest {

struct FamilyBytes {
    const char* name;
    std::function<std::unique_ptr<libapdu::IApplet>(libapdu::ISender*)> makeApplet;
    // SELECT by path, without Lc and FIDs: CLA INS 08 04.
    const char* selectPath;
    const char* selectMf;
    // SELECT of the applet by its AID.
    const char* selectApplet;
    const char* create;
    const char* remove;
    const char* list;
    const char* read;
    const char* write;
    const char* marker;
    const char* getData;
    const char* random;
    const char* pinState;
    const char* login;
    const char* change;
};

extern const FamilyBytes JAVA_BYTES;
extern const FamilyBytes MINSA_BYTES;

void PrintTo(const FamilyBytes& f, std::ostream* os);

// Card answers: a file of the given size (hex, two bytes) guarded by the administrator for
// writing, a directory with free access.
std::string fileAnswer(const std::string& size);
extern const char* const DIRECTORY_ANSWER;

// The information facet's first FIPS question: the flag file selected and its two bytes read.
template <typename Script>
void expectFipsProbe(Script& s, const FamilyBytes& f, bool fips) {
    s.expect(std::string(f.selectPath) + " 06 66 66 50 00 00 0A 00", fileAnswer("00 02"));
    s.expect(std::string(f.read) + " 04 0E 02 00 00 02", fips ? "00 01 90 00" : "00 00 90 00");
}

// keyGen's salt: the salt file selected and its 20 bytes read.
template <typename Script>
void expectSalt(Script& s, const FamilyBytes& f, const libapdu::bytes& salt) {
    s.expect(std::string(f.selectPath) + " 06 66 66 50 00 00 0F 00", fileAnswer("00 14"));
    s.expect(std::string(f.read) + " 04 0E 02 00 00 14", testing_support::toHex(salt) + " 90 00");
}

// The selection of the application directory 6666/5000.
template <typename Script>
void expectAppDir(Script& s, const FamilyBytes& f) {
    s.expect(std::string(f.selectPath) + " 04 66 66 50 00 00", DIRECTORY_ANSWER);
}

}  // namespace javatest
