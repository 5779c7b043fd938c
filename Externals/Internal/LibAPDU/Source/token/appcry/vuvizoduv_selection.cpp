#include "appcry/vuvizoduv_selection.h"

#include "best_effort.h"
#include "libapdu.helper.h"
#include "libapdu.internal.h"

namespace libapdu {

namespace {

const u8 FAMILY_CLASS = 0x80;
const u8 ISO_CLASS = 0x00;
const u8 INS_SELECT = 0xA4;
const u8 INS_DELETE = 0xE4;
const u8 BY_FID = 0x00;
const u8 BY_DF_NAME = 0x04;
const u8 BY_PATH = 0x08;
const std::size_t HEADER = 4;
// Selects by FID one after another; a longer trail is not followed.
const std::size_t MAX_TRAIL = 8;
const std::size_t SELECT_ANSWER = 256 + 2;

bool accepted(const bytes& answer) {
    if (answer.size() < 2) return false;
    const u8 sw1 = answer[answer.size() - 2];
    return sw1 == 0x90 || sw1 == 0x61;
}

// A SELECT by FID of the master file itself names it from anywhere.
bool selectsMasterFile(const bytes& command) {
    return command.size() >= HEADER + 3 && command[HEADER] == 2 && command[HEADER + 1] == 0x3F &&
           command[HEADER + 2] == 0x00;
}

}  // namespace

void CVuvizoduvSelection::send(const bytes& command, bytes& answer) {
    m_card->send(command, answer);
    if (command.size() < HEADER || !accepted(answer)) return;
    const u8 cla = command[0];
    const u8 ins = command[1];
    const u8 p1 = command[2];
    if (cla == FAMILY_CLASS && ins == INS_SELECT) {
        if (p1 == BY_PATH || p1 == BY_DF_NAME || (p1 == BY_FID && selectsMasterFile(command))) {
            m_trail.assign(1, command);
        } else if (p1 == BY_FID && !m_trail.empty() && m_trail.size() < MAX_TRAIL) {
            m_trail.push_back(command);
        } else {
            m_trail.clear();
        }
    } else if ((cla == ISO_CLASS && ins == INS_SELECT) || ins == INS_DELETE) {
        // The applet selected anew sits in the master file; a deletion moves the card to a
        // parent. Neither is a selection to repeat.
        m_trail.clear();
    }
}

namespace {

// Sends the selects of `trail` again, each judged.
void follow(IApplet* applet, CVuvizoduvSelection& selection, const std::vector<bytes>& trail) {
    for (const bytes& command : trail) {
        bytes answer(SELECT_ANSWER, 0);
        selection.send(command, answer);
        applet->error()->raiseSW(applet->error()->extractSW(answer));
    }
}

}  // namespace

u8 pinUserInPlace(IApplet* applet) {
    auto* selection = dynamic_cast<CVuvizoduvSelection*>(applet->sender());
    if (!selection) return PinExtractAccess(applet->pin()->pathUser());
    const std::vector<bytes> before = selection->trail();
    u8 reference = 0;
    try {
        reference = PinExtractAccess(applet->pin()->pathUser());
    } catch (...) {
        // A reading that moved the card and then failed leaves the card where the caller's
        // next command, made without a new select, would land in the wrong directory.
        if (!before.empty() && selection->trail() != before)
            bestEffort([&] { follow(applet, *selection, before); });
        throw;
    }
    if (before.empty() || selection->trail() == before) return reference;
    follow(applet, *selection, before);
    return reference;
}

}  // namespace libapdu
