// The bridge's own failures. They are raised as CAException, which is no IException, so
// Java sees them as the unknown-failure exception rather than as a card error.
#pragma once

namespace BRNC {
namespace APDUSupport {

// Unknown handle, or no container open where an operation needs one.
const long long ERROR_UNKNOWN_HANDLE = 0x80070490LL;
// A container name whose value does not fit a file identifier, or names no container.
const long long ERROR_NAME_OUT_OF_RANGE = 0x80070003LL;
// A Java token of a refused card-manager version or chip.
const long long ERROR_REFUSED_MODEL = 0x6900;
// A Java argument that the call reads is null.
const long long ERROR_NULL_ARGUMENT = 0x80004003LL;
// A call on a token made while this thread is inside another call on it, or a call or creation
// on a card while this thread is inside a call on that card or a creation on it (Java code run
// by the card's transmit): the outer step's exchanges are under way on the card.
const long long ERROR_TOKEN_BUSY = 0x800700AALL;
// A wait for a turn (a creation's or a call's on its card, a call's on its token) that would
// close a circle: whoever has the turn waits, directly or through other threads, for a turn
// that this thread has. Refused at once, where waiting would hold every thread of the circle for good.
const long long ERROR_WAIT_CIRCLE = 0x8007046BLL;
// The Java virtual machine failed a step of the bridge's own (an array or string it could
// not hand over).
const long long ERROR_JAVA_STEP = 0x80004005LL;

// Throws CAException with the call site's file and line and this module's build date.
[[noreturn]] void RaiseBridgeError(long long code, const char* file = __builtin_FILE(),
                                   unsigned long long line = __builtin_LINE());

}  // namespace APDUSupport
}  // namespace BRNC
