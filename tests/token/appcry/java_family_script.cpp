/*
 * Queues into a scripted sender the exchanges that the Java and Minsa key-object facets are
 * expected to make, in the order the test expects them. JAVA_CRY and MINSA_CRY pair each applet's
 * shared file-system bytes with its key-object command headers. selectCommand turns a path into
 * SELECT bytes, which selectDirectory, selectFile, selectMissing and readFile pair with answers.
 * search builds one directory search from CardObject values: a listing, the certificate walk, a
 * second listing and the key walk.
 */
#include "java_family_script.h"

#include <algorithm>

#include "support/hex.h"

namespace crytest {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;
using namespace testing_support;

// Fields in CryFamily's order: shared file-system bytes, key-information command, exponent
// command, decipher header, checksBlock.
const CryFamily JAVA_CRY = {
    &javatest::JAVA_BYTES,
    "80 07 00 31 03 10 01 1A 00",
    "80 08 00 31 00 00 00",
    "80 0C 03 31",
    false,
};

// No exponent command, so selectKey never queues one for Minsa.
const CryFamily MINSA_CRY = {
    &javatest::MINSA_BYTES,
    "80 14 00 31 03 10 01 1A 00",
    nullptr,
    "80 19 03 31",
    true,
};

// Google Test calls this to print a parameter, so failures show the family's name.
void PrintTo(const CryFamily& f, std::ostream* os) { *os << f.family->name; }

namespace {

const path OBJECTS = {0x3F00, 0x6666, 0x5000, 0x0220};
const std::size_t CHUNK = 245;

// Big-endian low 16 bits: 0x1001 gives 10 01, 600 gives 02 58.
bytes word(std::size_t v) { return {static_cast<u8>(v >> 8), static_cast<u8>(v)}; }

bytes ok(const bytes& data) {
    bytes out = data;
    out.push_back(0x90);
    out.push_back(0x00);
    return out;
}

}  // namespace

bytes keyAttributes(u8 header0, const bytes& fields) {
    bytes out = {header0, 0x00, 0x00, 0x00, 0x00, 0x00};
    out.insert(out.end(), fields.begin(), fields.end());
    return out;
}

// Two fixed fields, then the identifier's length byte and the identifier: id {01} gives 02 41 42
// 01 07 01 01.
bytes fieldsWithId(const bytes& id) {
    bytes out = hex("02 41 42 01 07");
    out.push_back(static_cast<u8>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

path objectPath(u16 fid) {
    path p = OBJECTS;
    p.push_back(fid);
    return p;
}

CryScript& CryScript::expect(const std::string& command, const std::string& answer) {
    m_sender.expect(command, answer);
    return *this;
}

CryScript& CryScript::expect(const bytes& command, const bytes& answer) {
    m_sender.expect(command, answer);
    return *this;
}

// p must hold at least one element, and p[0] is never sent. For objectPath(0x1001), Lc is 2*4 = 08
// and the data 66 66 50 00 02 20 10 01, then Le 00.
bytes CryScript::selectCommand(const path& p) const {
    bytes command = hex(m_family.family->selectPath);
    command.push_back(static_cast<u8>(2 * (p.size() - 1)));
    for (std::size_t i = 1; i < p.size(); ++i) {
        const bytes w = word(p[i]);
        command.insert(command.end(), w.begin(), w.end());
    }
    command.push_back(0x00);
    return command;
}

void CryScript::fipsProbe(bool fips) { javatest::expectFipsProbe(*this, *m_family.family, fips); }

void CryScript::selectDirectory(const path& p) {
    expect(selectCommand(p), hex(javatest::DIRECTORY_ANSWER));
}

void CryScript::selectFile(const path& p, std::size_t size) {
    expect(selectCommand(p), hex(javatest::fileAnswer(toHex(word(size)))));
}

void CryScript::selectMissing(const path& p) { expect(selectCommand(p), hex("6A 82")); }

// 600 bytes give reads at offsets 0, 245 and 490 of 245, 245 and 110 bytes; empty content queues
// only the select.
void CryScript::readFile(const path& p, const bytes& content) {
    selectFile(p, content.size());
    for (std::size_t at = 0; at < content.size(); at += CHUNK) {
        const std::size_t n = std::min(CHUNK, content.size() - at);
        bytes command = hex(m_family.family->read);
        const bytes offset = word(at);
        command.insert(command.end(), {0x04, 0x0E, 0x02, offset[0], offset[1], static_cast<u8>(n)});
        const auto first = content.begin() + static_cast<std::ptrdiff_t>(at);
        expect(command, ok(bytes(first, first + static_cast<std::ptrdiff_t>(n))));
    }
}

void CryScript::listObjects(const std::vector<CardObject>& objects) {
    selectDirectory(OBJECTS);
    bytes fids;
    for (const CardObject& o : objects) {
        const bytes w = word(o.fid);
        fids.insert(fids.end(), w.begin(), w.end());
    }
    // Objects 3001 and 1001 give the page 0A 04 30 01 10 01 0B 01 00.
    bytes page = {0x0A, static_cast<u8>(fids.size())};
    page.insert(page.end(), fids.begin(), fids.end());
    page.insert(page.end(), {0x0B, 0x01, 0x00});
    expect(hex(std::string(m_family.family->list) + " 01 00 04 09 02 00 00 CD"), ok(page));
}

void CryScript::search(const std::vector<CardObject>& objects) {
    auto fileOf = [](path p, u16 fid) {
        p.push_back(fid);
        return p;
    };
    // The first walk visits only 1xxx objects, and a missing certificate file 0002 skips that
    // object's attributes file 0001. The listing is queued again before the key walk over 3xxx
    // objects; other FIDs are listed but never visited.
    listObjects(objects);
    for (const CardObject& o : objects) {
        if ((o.fid & 0xF000) != 0x1000) continue;
        const auto certificate = o.files.find(0x0002);
        if (certificate == o.files.end()) {
            selectMissing(fileOf(objectPath(o.fid), 0x0002));
            continue;
        }
        readFile(fileOf(objectPath(o.fid), 0x0002), certificate->second);
        const auto attributes = o.files.find(0x0001);
        if (attributes == o.files.end())
            selectMissing(fileOf(objectPath(o.fid), 0x0001));
        else
            readFile(fileOf(objectPath(o.fid), 0x0001), attributes->second);
    }
    listObjects(objects);
    for (const CardObject& o : objects) {
        if ((o.fid & 0xF000) != 0x3000) continue;
        const auto attributes = o.files.find(0x0001);
        if (attributes == o.files.end())
            selectMissing(fileOf(objectPath(o.fid), 0x0001));
        else
            readFile(fileOf(objectPath(o.fid), 0x0001), attributes->second);
    }
}

void CryScript::selectKey(u16 fid, const std::string& keyInfoAnswer,
                          const std::string& exponentAnswer) {
    selectDirectory(objectPath(fid));
    expect(m_family.keyInfo, keyInfoAnswer);
    // Queued only for a family with an exponent command and a non-empty answer.
    if (m_family.exponent && !exponentAnswer.empty()) expect(m_family.exponent, exponentAnswer);
}

}  // namespace crytest
