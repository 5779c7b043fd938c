// A token on a card whose every answer, and whose answer-to-reset, come from the fuzz input.
// Whatever the card says, the token must never crash, hang or read out of bounds: a card that
// answers nonsense gets an error code.
//
// Each input opens a token one of two ways, as the bridge does (the probe over the provider's
// families, the Java SELECT retries, the model gate with its chip-data read, the final
// selection) or by the library's own selection of any family (SELECT, then the family's
// start-up checks), and then runs up to MAX_OPERATIONS operations of the current applet that
// the input picks. A third way feeds answers to every family's status-word table.
//
// Adding a family's operations: in fuzz/hostile/<family>.cpp, describe the family (the
// identifiers, sizes and lengths its arguments are drawn from, and the groups of common
// operations it takes) and register the description with one static
// `hostile::Common(appletId, "prefix", describe)`; put what only the family does into
// functions `void name(hostile::Session&)` (the token, the input for their arguments and the
// description) and register each with one static `hostile::Registration(appletId, "name",
// function)` (see hostile/hostile.h). Every file of fuzz/hostile/ is compiled into this
// target, so nothing here or in the CMake list changes. Seeds live in
// fuzz/corpus/hostile_card/. An input picks an operation by its index among the family's, so
// a new operation reshuffles the family's seeds: fuzz/recorder/ records the named ones again.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "TokenProbe.h"
#include "apperror/error_datastore.h"
#include "apperror/error_gost.h"
#include "apperror/error_gost2.h"
#include "apperror/error_java.h"
#include "apperror/error_karo.h"
#include "apperror/error_minsa.h"
#include "apperror/error_velt.h"
#include "apperror/error_vuvizoduv.h"
#include "hostile/hostile.h"
#include "libapdu.internal.h"

using libapdu::IException;
using libapdu::u16;

namespace {

const std::size_t MAX_OPERATIONS = 16;
const std::size_t MAX_STATUS_ANSWERS = 64;
// The bridge's error when no probed applet answers.
const u16 NO_APPLET = 0xFFFF;
// The bridge's sender refuses a card that offers no channel.
const u16 NO_CHANNEL = 0x6B00;

// The bridge's way: probe, gate, final selection. False when the bridge would refuse the
// card; the current applet is then of no use to anyone.
bool openAsTheBridgeDoes(libapdu::IToken& token, hostile::Card& card, hostile::Input& input,
                         u16& applet) {
    const BRNC::APDUSupport::SenderFactory chipReader = [&] {
        if (input.flag()) libapdu::Raise(NO_CHANNEL);
        return std::unique_ptr<libapdu::ISender>(new hostile::Card(input, card.atr()));
    };
    try {
        applet = BRNC::APDUSupport::ChooseApplet(token, chipReader, NO_APPLET);
        token.switchToApplet(applet);
    } catch (const IException&) {
        return false;
    } catch (const CAException&) {
        // The model gate's refusal.
        return false;
    }
    return true;
}

// The library's way, with the family's start-up checks. A failed check leaves the family's
// applet current, so its operations still run.
u16 openByTheLibrary(libapdu::IToken& token, hostile::Input& input) {
    const u16 applet = hostile::APPLET_IDS[input.choose(std::size(hostile::APPLET_IDS))];
    try {
        token.checkIfExist(applet);
    } catch (const IException&) {
    }
    try {
        token.selectApplet(applet);
    } catch (const IException&) {
    }
    if (input.flag()) {
        try {
            token.switchToFileSystem(input.byte());
        } catch (const IException&) {
        }
    }
    return applet;
}

void runOperations(libapdu::IToken& token, hostile::Input& input, u16 applet) {
    const std::vector<hostile::Registered>& operations = hostile::operationsOf(applet);
    if (operations.empty()) return;
    hostile::Session session{token, input, hostile::familyOf(applet)};
    for (std::size_t i = 0; i < MAX_OPERATIONS && !input.empty(); ++i) {
        const hostile::Registered& picked = operations[input.choose(operations.size())];
        try {
            picked.operation(session);
        } catch (const IException&) {
        }
    }
}

// Status words of every family, each from an answer of the input.
void judgeStatusWords(hostile::Input& input) {
    libapdu::IAppError generic;
    libapdu::CErrorDataStore dataStore;
    libapdu::CErrorGost gost;
    libapdu::CErrorGost2 gost2;
    libapdu::CErrorJava java;
    libapdu::CErrorKaro karo;
    libapdu::CErrorMinsa minsa;
    libapdu::CErrorVelt velt;
    libapdu::CErrorVuvizoduv vuvizoduv;
    libapdu::IAppError* const tables[] = {&generic, &dataStore, &gost,  &gost2,    &java,
                                          &karo,    &minsa,     &velt,  &vuvizoduv};
    for (std::size_t i = 0; i < MAX_STATUS_ANSWERS && !input.empty(); ++i) {
        libapdu::IAppError& table = *tables[input.choose(sizeof tables / sizeof tables[0])];
        const libapdu::bytes answer = input.chunk(8);
        try {
            table.raiseSW(table.extractSW(answer));
        } catch (const IException&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hostile::Input input(data, size);
    const std::size_t way = input.choose(3);
    if (way == 2) {
        judgeStatusWords(input);
        return 0;
    }

    hostile::Card* card = new hostile::Card(input);
    std::unique_ptr<libapdu::ISender> owned(card);
    std::unique_ptr<libapdu::IToken> token = libapdu::IToken::create(owned);
    u16 applet = 0;
    if (way == 0) {
        if (!openAsTheBridgeDoes(*token, *card, input, applet)) return 0;
    } else {
        applet = openByTheLibrary(*token, input);
    }
    runOperations(*token, input, applet);
    return 0;
}
