// The Gost applet: SELECT by AID and the status request with which the library checks
// the applet at start-up and reads its status record.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class GostApplet : public SimulatedApplet {
public:
    GostApplet();

    // The data of the answer to 80 15 10 00 01 01; 24 bytes unless a test sets another.
    void setStatusRecord(libapdu::bytes record) { m_statusRecord = std::move(record); }
    const libapdu::bytes& statusRecord() const { return m_statusRecord; }

private:
    Response statusRequest(const Command& command);

    libapdu::bytes m_statusRecord;
};

}  // namespace simcards
