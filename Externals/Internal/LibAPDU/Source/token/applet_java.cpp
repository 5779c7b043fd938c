#include "applet_java.h"

#include "appcry/cry_java.h"
#include "appfs/fs_java.h"
#include "appinfo/info_java.h"
#include "applabel/label_java.h"
#include "apperror/error_java.h"
#include "apppack/pack_java.h"
#include "apppin/pin_java.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x03, 0x12, 0x02, 0x02};

// Sends the SELECT, and once more with an Le when the card asks for one: 6Cxx names the
// length it wants, 6A86 wants an Le at all. At most one retry.
bytes selectWithRetry(ISender* sender) {
    bytes command = CAppletCommon::selectCommand(APPLET_ID);
    bytes answer = CAppletCommon::answerBuffer();
    sender->send(command, answer);
    const u16 sw = CAppletCommon::rawStatus(answer);
    const bool hasStatus = answer.size() >= 2;
    if (hasStatus && (sw >> 8) == 0x6C) {
        command << static_cast<u8>(sw & 0xFF);
    } else if (hasStatus && sw == 0x6A86) {
        command << 0x00;
    } else {
        return answer;
    }
    answer = CAppletCommon::answerBuffer();
    sender->send(command, answer);
    return answer;
}
}  // namespace

CAppletJava::CAppletJava(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorJava());
    installFs<CFSJava>();
    install<CPinJava>(m_pin);
    install<CInfoJava>(m_info);
    install<CLabelJava>(m_label);
    install<CPackJava>(m_pack);
    install<CCryJava>(m_crypto);
}

bool CAppletJava::checkIfExist(ISender* sender) {
    return rawStatus(selectWithRetry(sender)) == 0x9000;
}

void CAppletJava::selectTokenApp() {
    cardPosition().moved();
    checkSW(selectWithRetry(sender()));
}

// The information facet reads the FIPS flag once and keeps it for the applet's life.
void CAppletJava::init() { info()->isFips(); }

}  // namespace libapdu
