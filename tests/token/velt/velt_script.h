// Velt commands and answers as hexadecimal text, for transcripts; built here from the
// command set's own description, not by the library's builders. And the fixture of a Velt
// applet over a scripted card.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "applet_velt.h"
#include "libapdu.internal.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

namespace velt_script {

const char* const VELT16_ATR = "3B E2 00 FF C1 10 31 FE 55 C8 02 9C";
const char* const VELT42_ATR = "3B F2 18 00 00 C1 0A 31 FE 55 C8 06 00";

const char* const OK = "90 00";
const char* const NOT_FOUND = "6A 82";
const char* const SELECT_MF = "00 A4 00 00 00";
// The FIPS probe: the FIPS name file, from the master file.
const char* const FIPS_PROBE = "00 A4 08 00 06 66 66 50 00 00 02 00";
const char* const SELECT_APPLICATION = "00 A4 08 00 02 66 66 00";
const char* const SELECT_FIPS_APPLICATION = "00 A4 08 00 04 66 66 50 00 00";
const char* const SELECT_VOLATILE = "00 A4 08 00 04 66 66 00 01 00";
const char* const SELECT_ATTEMPTS = "00 A4 08 00 06 66 66 10 00 00 04 00";
const char* const SELECT_FIPS_ATTEMPTS = "00 A4 08 00 06 66 66 50 00 00 0F 00";
const char* const GET_CHALLENGE = "00 84 00 00 08";
const char* const PIN_STATE = "00 CA 01 84 00";

// A 16-bit value high byte first, and one byte, as hexadecimal text.
inline std::string w(unsigned v) {
    return testing_support::toHex({static_cast<libapdu::u8>(v >> 8), static_cast<libapdu::u8>(v)});
}
inline std::string b(unsigned v) { return testing_support::toHex({static_cast<libapdu::u8>(v)}); }

// SELECT by path from the master file; the FIDs as sent (3F00 left out).
inline std::string selectPath(std::initializer_list<unsigned> fids) {
    std::string out = "00 A4 08 00 " + b(static_cast<unsigned>(2 * fids.size()));
    for (unsigned fid : fids) out += " " + w(fid);
    return out + " 00";
}

// A file control parameter template of a file (size under `sizeTag`) or a directory.
inline std::string fileFcp(unsigned fid, unsigned size, unsigned r, unsigned wr,
                           unsigned sizeTag = 0x81) {
    return "6F 16 82 03 01 00 00 83 02 " + w(fid) + " " + b(sizeTag) + " 02 " + w(size) +
           " 86 07 " + b(r) + " " + b(wr) + " " + b(wr) + " " + b(wr) + " " + b(wr) + " " + b(wr) +
           " " + b(wr) + " 90 00";
}

inline std::string dirFcp(unsigned fid, unsigned wr) {
    std::string access;
    for (int i = 0; i < 8; ++i) access += " " + b(wr);
    return "6F 13 82 03 38 00 00 83 02 " + w(fid) + " 86 08" + access + " 90 00";
}

inline std::string readBinary(unsigned offset, unsigned length) {
    return "00 B0 " + w(offset) + " " + b(length);
}

// The volatile marker's UPDATE BINARY carries fresh random bytes that no transcript can
// know: a step of this header alone stands for it, and the bytes sent are kept.
const libapdu::bytes MARKER_UPDATE = {0x00, 0xD6, 0x00, 0x00, 0x10};

class VeltCard : public testing_support::ScriptedSender {
public:
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override {
        const Script& s = *script();
        if (command.size() == MARKER_UPDATE.size() + 16 &&
            std::equal(MARKER_UPDATE.begin(), MARKER_UPDATE.end(), command.begin()) &&
            s.next < s.steps.size() && s.steps[s.next].command == MARKER_UPDATE) {
            markers.emplace_back(command.begin() + MARKER_UPDATE.size(), command.end());
            ScriptedSender::send(MARKER_UPDATE, answer);
            return;
        }
        ScriptedSender::send(command, answer);
    }
    std::vector<libapdu::bytes> markers;
};

// A Velt applet of the given model over a scripted card.
struct Token {
    VeltCard card;
    std::unique_ptr<libapdu::CAppletVelt> applet;

    explicit Token(const char* atr = VELT16_ATR) {
        card.withAtr(atr);
        applet = std::make_unique<libapdu::CAppletVelt>(&card);
    }
    libapdu::IAppFS& fs() { return *applet->fs(); }
    libapdu::IAppInfo& info() { return *applet->info(); }
    libapdu::IAppPin& pin() { return *applet->pin(); }
    libapdu::IAppPack& pack() { return *applet->pack(); }
    Token& expect(const std::string& command, const std::string& answer) {
        card.expect(command, answer);
        return *this;
    }
    // The first isFips() probes the card once; later relative paths send no probe.
    void knowMode(bool fips) {
        card.expect(FIPS_PROBE, fips ? fileFcp(0x0002, 32, 0, 0) : NOT_FOUND);
        applet->info()->isFips();
    }
};

}  // namespace velt_script
