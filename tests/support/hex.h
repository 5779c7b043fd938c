// Hexadecimal text to bytes and back, for readable transcripts in tests.
#pragma once

#include <initializer_list>
#include <string>

#include "libapdu.h"

namespace testing_support {

// Accepts upper or lower case and ignores blanks: "00 A4 04 00" or "00a40400".
libapdu::bytes hex(const std::string& text);
std::string toHex(const libapdu::bytes& data);
// The parts one after another, for commands built from fields.
libapdu::bytes join(std::initializer_list<libapdu::bytes> parts);
// A run of n copies of one byte, for long data fields.
libapdu::bytes repeat(libapdu::u8 value, std::size_t n);
// The bytes of a text as they stand, for PINs and names.
libapdu::bytes bytesOf(const std::string& text);

}  // namespace testing_support
