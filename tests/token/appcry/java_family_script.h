// Transcripts of the Java and Minsa key-object facets: the key-object command bytes of both
// applets, written out beside the file-system bytes they share with the other facets' tests,
// and the exchanges of one search of the object directory, built from the objects the test
// says the token holds.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "libapdu.internal.h"
#include "support/java_family_bytes.h"
#include "support/scripted_sender.h"

namespace crytest {

struct CryFamily {
    // The applet, its name and its file-system commands.
    const javatest::FamilyBytes* family;
    const char* keyInfo;
    // Null for the family that does not read the public exponent.
    const char* exponent;
    const char* decipher;
    bool checksBlock;
};

extern const CryFamily JAVA_CRY;
extern const CryFamily MINSA_CRY;

void PrintTo(const CryFamily& f, std::ostream* os);

// An object of the object directory: its FID and its files by FID. A file that is absent
// answers 6A 82 to its selection.
struct CardObject {
    libapdu::u16 fid;
    std::map<libapdu::u16, libapdu::bytes> files;
};

// A key object's attribute file: the 6-byte header, then the fields.
libapdu::bytes keyAttributes(libapdu::u8 header0, const libapdu::bytes& fields);
// Three fields whose last is the identifier.
libapdu::bytes fieldsWithId(const libapdu::bytes& id);

libapdu::path objectPath(libapdu::u16 fid);

class CryScript {
public:
    explicit CryScript(const CryFamily& family) : m_family(family) {}

    testing_support::ScriptedSender& sender() { return m_sender; }
    CryScript& expect(const std::string& command, const std::string& answer);
    CryScript& expect(const libapdu::bytes& command, const libapdu::bytes& answer);

    // The FIPS flag file selected and read.
    void fipsProbe(bool fips);
    // SELECT of a path from 3F00 (3F00 itself not sent) and the card's answer for a
    // directory, a file of the given size, or a missing object.
    void selectDirectory(const libapdu::path& p);
    void selectFile(const libapdu::path& p, std::size_t size);
    void selectMissing(const libapdu::path& p);
    // A whole file read in pieces of 245 bytes.
    void readFile(const libapdu::path& p, const libapdu::bytes& content);
    // One search: the certificate walk, then the key walk.
    void search(const std::vector<CardObject>& objects);
    // The key information and, on Java, the exponent of a key object being selected (an
    // empty exponent answer: the exponent command is not sent).
    void selectKey(libapdu::u16 fid, const std::string& keyInfoAnswer,
                   const std::string& exponentAnswer = "28 03 01 00 01 90 00");

private:
    libapdu::bytes selectCommand(const libapdu::path& p) const;
    void listObjects(const std::vector<CardObject>& objects);

    const CryFamily& m_family;
    testing_support::ScriptedSender m_sender;
};

}  // namespace crytest
