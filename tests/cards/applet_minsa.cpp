#include "cards/applet_minsa.h"

namespace simcards {

const JavaCardCommands MINSA_CARD_COMMANDS = {
    0x80, 0x03,  // SELECT
    0x80, 0x09,  // CREATE
    0x80, 0x01,  // DELETE
    0x0D,        // LIST
    0x1C,        // READ
    0x1B,        // WRITE
    0x17,        // resize, which the library sends for the label file only
    0x1D,        // volatile marker
    0x80, 0x02,  // GET DATA
    0x12,        // random bytes
    0x14,        // PIN state
    0x10,        // login
    0x18,        // change
    0x00,        // no unblock
    false,       // administrator PIN beside the user PIN
    0x00,        // no public-key read
    0x19,        // RSA decipher
};

MinsaApplet::MinsaApplet(bool fips)
    : JavaFamilyApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x04, 0x01}, MINSA_CARD_COMMANDS,
                       fips) {}

}  // namespace simcards
