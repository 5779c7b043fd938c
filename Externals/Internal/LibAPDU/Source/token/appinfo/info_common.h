// Common base of the token-information facets of every family, with the application
// manager's memory query that the families share.
#pragma once

#include "card_outcome.h"
#include "facet_base.h"

namespace libapdu {

class CInfoCommon : public IAppInfo, public CFacetBase {
protected:
    explicit CInfoCommon(IApplet* applet) : CFacetBase(applet) {}

    // Total and free memory as the card's application manager reports them; either output
    // may be null. True when the manager answered; the token applet is selected again
    // whenever the manager was, or may have been. On false the outputs keep what the caller
    // put there.
    bool Quorvel3GetMemory(u32* total, u32* free);
    // The exchange behind it: 0 success, -1 the manager was not selected, -2 its record
    // was not read.
    int Quorvel3GetMemoryInternal(u32* total, u32* free);

    // n card random bytes by a GET CHALLENGE-style command (CLA INS 00 00 k), at most
    // `piece` bytes a command; a piece of any other length than asked raises 0x6281.
    bytes randomInPieces(u8 cla, u8 ins, unsigned long long n, unsigned long long piece);

    // Whether the failure (its normalised code) of the FIPS probe is the card's lasting
    // answer that the token is no FIPS token: the probed file is not there, or closed to the
    // token. Anything else (no answer, a broken exchange, a card failure or a refusal of the
    // moment) may go otherwise next time: taken for "no FIPS", it would give a FIPS token a
    // plain token's PIN paths and keys for good, so it is raised instead.
    static bool lastingNoFips(const IException& e) {
        return cardAnswered(e) && (e.code() == 0x6A82 || e.code() == 0x6900);
    }

private:
    // Quorvel3GetMemoryInternal, also telling whether a manager that was not selected may be
    // current all the same: its SELECT failed otherwise than with "not found" (an answer lost
    // after the card carried it out, a broken exchange).
    int memoryQuery(u32* total, u32* free, bool& managerMayBeCurrent);
    // The token applet made current again. A token left on the manager would answer nothing
    // of its own any more, so a SELECT that fails is sent once more before its failure is
    // raised.
    void selectTokenAppAgain();
};

}  // namespace libapdu
