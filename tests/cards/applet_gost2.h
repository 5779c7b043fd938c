// The Gost2 applet: SELECT by AID and the status request 80 38 20 00 00, whose record
// begins with 02 and is 32 bytes long when its second byte is below 7, 33 bytes otherwise.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class Gost2Applet : public SimulatedApplet {
public:
    Gost2Applet();

    void setStatusRecord(libapdu::bytes record) { m_statusRecord = std::move(record); }
    const libapdu::bytes& statusRecord() const { return m_statusRecord; }

private:
    Response statusRequest(const Command& command);

    libapdu::bytes m_statusRecord;
};

}  // namespace simcards
