// What makes this library Corvex rather than its javax.smartcardio twin: the transport, the
// Java exception of unknown failures and the error of a card on which no applet answers. The
// shared bridge sources take these from here; the Java class whose natives are exported is
// set where the library is built, since the linker and the export check need it too.
#pragma once

#include "OCFSender.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

typedef OCFSender DeliverableSender;

const char* const UNKNOWN_FAILURE_CLASS = "opencard/core/service/CardServiceException";

// Java sees it as FileNotFoundException "Not enough storage space".
const libapdu::u16 NO_APPLET_ERROR = 0x6400;

}  // namespace APDUSupport
}  // namespace BRNC
