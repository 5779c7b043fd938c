// What the Karo tests share: the applet over a strict transcript, with the card's answers
// written as the card sends them (status word low byte first: success is "00 90").
#pragma once

#include <string>

#include "applet_karo.h"
#include "libapdu.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

namespace karotest {

const char* const OK = "00 90";

// SELECT records: FID, kind, read flag, size (low byte first) and two bytes not read.
inline std::string fileRecord(const std::string& sizeLowFirst, const std::string& readFlag = "00") {
    return "01 F0 01 " + readFlag + " " + sizeLowFirst + " 00 00 " + OK;
}
inline std::string dirRecord() { return std::string("00 3F 02 00 00 00 03 00 ") + OK; }

// The select of a path as the card receives it.
const char* const SELECT_MF = "00 A4 00 00 04 00 01 00 3F 08";

struct Karo {
    testing_support::ScriptedSender card;
    libapdu::CAppletKaro applet{&card};

    // Selects `path` with the card's answer `record`; `command` is the SELECT expected.
    void select(const libapdu::path& p, const std::string& command, const std::string& record) {
        card.expect(command, record);
        applet.fs()->select(p);
    }
};

}  // namespace karotest
