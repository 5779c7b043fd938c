// Choosing a new token's applet: the probe over the families the provider uses, and the model
// gate that turns away Java tokens the provider must not use. Nothing here reaches Java: the
// token's transport and the chip reader come from the caller, so hostile cards can drive it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

// Makes a second transport on the token's card, for the gate's chip-data read.
typedef std::function<std::unique_ptr<libapdu::ISender>()> SenderFactory;

// Switches to each probed family in turn, ignoring those that do not answer; gives the
// identifiers of those that did, in probe order. The last one tried stays current.
std::vector<libapdu::u16> ProbeApplets(libapdu::IToken& token);

// The gate of Java tokens: raises 0x6900 as the bridge's own error for a refused card-manager
// version or chip, or when the chip cannot be identified. Leaves the card manager current.
void CheckJavaTokenModel(libapdu::IToken& token, const SenderFactory& chipReader);

// Probe and gate: the applet the token is to use. `noApplet` is raised when none answers.
libapdu::u16 ChooseApplet(libapdu::IToken& token, const SenderFactory& chipReader,
                          libapdu::u16 noApplet);

}  // namespace APDUSupport
}  // namespace BRNC
