// A PIN as a card keeps it: its value, its tries and whether it stands verified. A wrong
// value takes one try; once the tries are used up the PIN is blocked and refuses even the
// right value.
#pragma once

#include "libapdu.h"

namespace simcards {

class CardPin {
public:
    enum class Check { Accepted, Wrong, Blocked };

    CardPin(libapdu::bytes value, libapdu::u8 triesMax);

    // Accepted resets the tries and verifies the PIN; Wrong and Blocked leave it unverified.
    // Blocked is also the answer to the value that used the last try.
    Check present(const libapdu::bytes& value);
    void setValue(libapdu::bytes value) { m_value = std::move(value); }
    void logout() { m_verified = false; }

    const libapdu::bytes& value() const { return m_value; }
    bool verified() const { return m_verified; }
    bool blocked() const { return m_used >= m_max; }
    libapdu::u8 triesMax() const { return m_max; }
    libapdu::u8 triesUsed() const { return m_used; }

private:
    libapdu::bytes m_value;
    libapdu::u8 m_max;
    libapdu::u8 m_used = 0;
    bool m_verified = false;
};

}  // namespace simcards
