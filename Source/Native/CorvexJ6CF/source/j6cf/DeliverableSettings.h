// What makes this library CorvexJ6CF rather than its OpenCard twin: the transport, the Java
// exception of unknown failures, the error of a card on which no applet answers and what one
// card is. The shared bridge sources take these from here.
#pragma once

#include "J6CFSender.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

typedef J6CFSender DeliverableSender;

const char* const UNKNOWN_FAILURE_CLASS = "java/io/IOException";

const libapdu::u16 NO_APPLET_ERROR = 0xFFFF;

// What stands for the card that a card object reaches, as a new local reference, or null when
// there is nothing to go by but the object itself. javax.smartcardio hands out one Card per
// connection, so the card object is the card: nothing else stands for it, and a call spends
// no reference on saying so.
inline jobject OneCardOf(JNIEnv*, jobject) { return nullptr; }

}  // namespace APDUSupport
}  // namespace BRNC
