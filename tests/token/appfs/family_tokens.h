// Tokens of the file-system families opened on their simulated cards through a transport that
// leaves the card to the test, so that several tokens can share one card as the provider's
// handles do.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cards/simulated_card.h"
#include "libapdu.h"
#include "support/borrowed_card.h"

namespace fs_testing {

struct FamilyCard {
    // The card factory's name.
    const char* card;
    libapdu::u16 appletId;
    const char* userPin;
};

inline void PrintTo(const FamilyCard& f, std::ostream* os) { *os << f.card; }

// A new token on the card, its applet selected and started as the bridge opens one.
inline std::unique_ptr<libapdu::IToken> openToken(simcards::SimulatedCard& card,
                                                  const FamilyCard& family) {
    std::unique_ptr<libapdu::ISender> sender(new testing_support::BorrowedCard(card));
    std::unique_ptr<libapdu::IToken> token = libapdu::IToken::create(sender);
    token->selectApplet(family.appletId);
    return token;
}

inline void login(libapdu::IToken& token, const FamilyCard& family) {
    const std::string pin = family.userPin;
    token.pin()->select(token.pin()->pathUser());
    token.pin()->login(libapdu::bytes(pin.begin(), pin.end()));
}

// Whether the directory holds an object of that kind (1 file, 2 directory) named `fid`.
inline bool holds(libapdu::IToken& token, const libapdu::path& dir, libapdu::u8 kind,
                  libapdu::u16 fid) {
    token.fs()->select(dir);
    const std::vector<libapdu::u16> names = token.fs()->list(kind);
    return std::find(names.begin(), names.end(), fid) != names.end();
}

}  // namespace fs_testing
