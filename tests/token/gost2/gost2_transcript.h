// A Gost2 applet over a transcript.
#pragma once

#include <string>

#include "applet_gost2.h"
#include "appinfo/info_gost2.h"
#include "support/scripted_sender.h"

namespace gost2_testing {

// sender is declared before applet, so it is constructed first and the applet gets a pointer to a
// live object.
struct Transcript {
    testing_support::ScriptedSender sender;
    libapdu::CAppletGost2 applet{&sender};

    libapdu::IAppFS& fs() { return *applet.fs(); }
    libapdu::IAppPin& pin() { return *applet.pin(); }
    libapdu::IAppSession& session() { return *applet.session(); }
    libapdu::CInfoGost2& info() { return dynamic_cast<libapdu::CInfoGost2&>(*applet.info()); }
    // Returns *this so that several exchanges can be chained in call order.
    Transcript& expect(const std::string& command, const std::string& answer) {
        sender.expect(command, answer);
        return *this;
    }
};

}  // namespace gost2_testing
