// What a failed exchange tells about the card. A status word is the card's own account of a
// command; a transport that broke down (no answer, a Java step that failed, a reader gone)
// tells nothing: the command may have been carried out or not, and the card may stand
// anywhere. Code that decides from a failure where the card stands, or whether an object is
// there, must tell the two apart, whatever code the transport happens to raise.
#pragma once

#include "libapdu.h"

namespace libapdu {

// A failure the transport raised instead of the card answering. It keeps the transport's
// code, so callers that only look at codes see what they always saw.
class CTransportFailure : public CSCardException {
public:
    explicit CTransportFailure(const CSCardException& raised) : CSCardException(raised) {}
};

// Whether the failure is the card's own answer, not a broken exchange.
inline bool cardAnswered(const IException& e) {
    return dynamic_cast<const CTransportFailure*>(&e) == nullptr;
}

// Whether the card said that it holds no such object (0x6A82 after the family's mapping).
inline bool cardFoundNothing(const IException& e) {
    const u16 FILE_NOT_FOUND = 0x6A82;
    return cardAnswered(e) && e.code() == FILE_NOT_FOUND;
}

// Whether the card refused the command before carrying it out, with one of the checking
// errors (wrong length, command not allowed, wrong parameters, not found, instruction or
// class not offered, after the family's mapping). A select refused so leaves the card where it
// was. "No precise diagnosis" (6F00), the execution errors and warnings say no such thing,
// nor does a failure the library raised over an answer that the card gave as a success.
inline bool cardDidNotCarryOut(const IException& e) {
    if (!cardAnswered(e)) return false;
    switch (e.code() >> 8) {
        case 0x67:
        case 0x68:
        case 0x69:
        case 0x6A:
        case 0x6B:
        case 0x6D:
        case 0x6E:
            return true;
        default:
            return false;
    }
}

// Whether the card said that the object is there already (0x6A89 after the family's mapping).
inline bool cardHasItAlready(const IException& e) {
    const u16 EXISTS = 0x6A89;
    return cardAnswered(e) && e.code() == EXISTS;
}

// Runs a command that may move the card. Where it fails in a way that `cardTells` does not take
// for the card's own account of where it stands (a broken transport never is one), `lost` runs
// before the failure goes on.
template <class Command, class Lost>
void knowingWhereTheCardStands(Command&& command, bool (*cardTells)(const IException&),
                               Lost&& lost) {
    try {
        command();
    } catch (const IException& e) {
        if (!cardTells(e)) lost();
        throw;
    } catch (...) {
        lost();
        throw;
    }
}

}  // namespace libapdu
