#include "cards/applet_java.h"

namespace simcards {

const JavaCardCommands JAVA_CARD_COMMANDS = {
    0x00, 0xA4,  // SELECT
    0x80, 0x16,  // CREATE
    0x00, 0xE4,  // DELETE
    0x01,        // LIST
    0x18,        // READ
    0x15,        // WRITE
    0x1A,        // resize
    0x1B,        // volatile marker
    0x00, 0xCA,  // GET DATA
    0x17,        // random bytes
    0x07,        // PIN state
    0x11,        // login
    0x0F,        // change
    0x13,        // unblock
    true,        // administrator PIN in 3F00/6666
    0x08,        // public key of a key object
    0x0C,        // RSA decipher
};

JavaApplet::JavaApplet(bool fips)
    : JavaFamilyApplet({0xA0, 0x00, 0x00, 0x03, 0x12, 0x02, 0x02}, JAVA_CARD_COMMANDS, fips) {}

void JavaApplet::refuseSelectWithoutLe(libapdu::u16 sw, int times) {
    m_refusalSw = sw;
    m_refusalsLeft = times;
}

Response JavaApplet::select(const Command& command) {
    if (!command.hasLe && m_refusalsLeft > 0) {
        --m_refusalsLeft;
        return status(m_refusalSw);
    }
    return JavaFamilyApplet::select(command);
}

}  // namespace simcards
