// The DataStore object commands and their answers as hexadecimal text, for transcripts, and
// a DataStore applet over a transcript. Built here from the command set's own description,
// not by the library's builders.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "applet_datastore.h"
#include "libapdu.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

namespace datastore_script {

inline std::string w(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

inline std::string b(unsigned v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

inline std::string enumerate(unsigned start) { return "80 20 60 00 02 " + w(start) + " 00"; }
inline std::string openBuffer(unsigned size) { return "80 20 10 00 02 " + w(size) + " 00"; }
inline std::string commitNew(unsigned priv, unsigned label) {
    return "80 20 50 00 04 01 " + b(priv) + " " + w(label) + " 00";
}
inline std::string commitInto(unsigned handle) { return "80 20 50 00 03 00 " + w(handle) + " 00"; }
inline std::string remove(unsigned handle) { return "80 20 20 00 02 " + w(handle) + " 00"; }
inline std::string readObject(unsigned handle, unsigned offset, unsigned length) {
    return "80 20 30 00 06 " + w(handle) + " " + w(offset) + " " + w(length) + " 00";
}
inline std::string writeBuffer(unsigned offset, const libapdu::bytes& piece) {
    return "80 20 40 00 " + b(static_cast<unsigned>(piece.size() + 4)) + " " + w(offset) + " " +
           w(static_cast<unsigned>(piece.size())) + " " + testing_support::toHex(piece) + " 00";
}

// One ENUMERATE OBJECTS record.
struct Record {
    unsigned handle;
    unsigned label;
    unsigned priv;
    unsigned size;
};

// The records followed by 90 00.
inline std::string records(std::initializer_list<Record> list) {
    std::string out;
    for (const Record& r : list)
        out += w(r.handle) + " " + w(r.label) + " " + b(r.priv) + " " + w(r.size) + " ";
    return out + "90 00";
}

inline std::string handleAnswer(unsigned handle) { return w(handle) + " 90 00"; }

// Descriptors compare field by field.
inline bool same(const libapdu::CFileInfo& a, const libapdu::CFileInfo& b) {
    return a.type == b.type && a.size == b.size && a.readAccess == b.readAccess &&
           a.writeAccess == b.writeAccess;
}

const char* const OK = "90 00";
const char* const SELECT_STORE = "00 A4 04 00 08 A0 00 00 04 48 00 03 01";
const char* const SELECT_MANAGER = "00 A4 04 00 08 A0 00 00 04 48 FF 00 00";
const char* const GET_FS_INFO = "80 EC A2 10";
const char* const STATUS = "80 30 30 00 00";

// A DataStore applet whose card is a strict transcript.
struct Transcript {
    testing_support::ScriptedSender card;
    libapdu::CAppletDataStore applet{&card};

    // The first read of the store: the records on one page, then an empty page after them.
    void expectStore(std::initializer_list<Record> list) {
        card.expect(enumerate(0), records(list));
        if (list.size() != 0) card.expect(enumerate((list.end() - 1)->handle + 1), OK);
    }
};

}  // namespace datastore_script
