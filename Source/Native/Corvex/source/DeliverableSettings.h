// What makes this library Corvex rather than its javax.smartcardio twin: the transport, the
// Java exception of unknown failures, the error of a card on which no applet answers and what
// one card is. The shared bridge sources take these from here; the Java class whose natives
// are exported is set where the library is built, since the linker and the export check need
// it too.
#pragma once

#include "OCFSender.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

typedef OCFSender DeliverableSender;

const char* const UNKNOWN_FAILURE_CLASS = "opencard/core/service/CardServiceException";

// Java sees it as FileNotFoundException "Not enough storage space".
const libapdu::u16 NO_APPLET_ERROR = 0x6400;

// What stands for the card that a card-service object reaches, as a new local reference, or
// null when there is nothing to go by but the object itself. A provider may ask its smart
// card for a new service for every call, and every service of the card gives the card's one
// SmartCard.
inline jobject OneCardOf(JNIEnv* env, jobject cardService) {
    return SmartCardOf(env, cardService);
}

}  // namespace APDUSupport
}  // namespace BRNC
