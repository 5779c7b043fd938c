// What makes this library CorvexJ6CF rather than its OpenCard twin: the transport, the Java
// exception of unknown failures, the error of a card on which no applet answers, and the chip
// models refused on Java tokens. The shared bridge sources take these from here.
#pragma once

#include "J6CFSender.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

typedef J6CFSender DeliverableSender;

const char* const UNKNOWN_FAILURE_CLASS = "java/io/IOException";

const libapdu::u16 NO_APPLET_ERROR = 0xFFFF;

// Chips whose Java tokens are refused, as answer bytes 3 to 8 of GET DATA 9F7F: IC fabricator,
// IC type, operating-system identifier. The values are this build's setting, not taken from
// any card list: fabricator DEC0 with IC types 0001 and 0002, operating systems DEC1 and DEC2.
// Replace them with the chips that must be turned away.
const libapdu::u8 REFUSED_CHIP_SIGNATURE_1[6] = {0xDE, 0xC0, 0x00, 0x01, 0xDE, 0xC1};
const libapdu::u8 REFUSED_CHIP_SIGNATURE_2[6] = {0xDE, 0xC0, 0x00, 0x02, 0xDE, 0xC2};

}  // namespace APDUSupport
}  // namespace BRNC
