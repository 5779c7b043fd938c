// What makes this library CorvexJ6CF rather than its OpenCard twin: the transport, the Java
// exception of unknown failures and the error of a card on which no applet answers. The
// shared bridge sources take these from here.
#pragma once

#include "J6CFSender.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

typedef J6CFSender DeliverableSender;

const char* const UNKNOWN_FAILURE_CLASS = "java/io/IOException";

const libapdu::u16 NO_APPLET_ERROR = 0xFFFF;

}  // namespace APDUSupport
}  // namespace BRNC
