/*
 * Builds the Vuvizoduv applet from its family's facets and a file-system facet that it also keeps
 * as a typed pointer. Probing and selection use one application identifier. init logs the PIN out
 * and reads the token-info file. It rejects the token with 0x6400 unless that file holds a state
 * byte of at least 4, then hands the biometric login type to the file system.
 */
#include "applet_vuvizoduv.h"

#include "appbio/bio_vuvizoduv.h"
#include "appcry/cry_vuvizoduv.h"
#include "appinfo/info_vuvizoduv.h"
#include "applabel/label_vuvizoduv.h"
#include "apperror/error_vuvizoduv.h"
#include "apppack/pack_vuvizoduv.h"
#include "apppin/pin_vuvizoduv.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x01, 0x64, 0x4C, 0x41, 0x53, 0x45, 0x52, 0x00, 0x01};
// The token-info file, which the label facet also keeps.
const path magic_file = {0x3F00, 0x3000, 0xC000};
const std::size_t TOKEN_INFO_MIN_SIZE = 98;
const std::size_t TOKEN_INFO_STATE_BYTE = 97;
const u8 TOKEN_INFO_LOWEST_USABLE_STATE = 4;
}  // namespace

CAppletVuvizoduv::CAppletVuvizoduv(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorVuvizoduv());
    install<CBioVuvizoduv>(m_bio);
    install<CPinVuvizoduv>(m_pin);
    install<CInfoVuvizoduv>(m_info);
    install<CLabelVuvizoduv>(m_label);
    install<CPackVuvizoduv>(m_pack);
    install<CCryVuvizoduv>(m_crypto);
    m_fsVuvizoduv = installFs<CFSVuvizoduv>();
}

bool CAppletVuvizoduv::checkIfExist(ISender* sender) { return probeAid(sender, APPLET_ID); }

void CAppletVuvizoduv::selectTokenApp() { selectAid(APPLET_ID); }

void CAppletVuvizoduv::init() {
    // Right after construction no PIN has been selected yet; the PIN facet then logs out
    // the user PIN's reference.
    pin()->logout();

    facetsFs()->select(magic_file);
    const std::size_t size = facetsFs()->info().size;
    // Example: a 97-byte file has no offset 97, so it fails here before anything is read.
    if (size < TOKEN_INFO_MIN_SIZE) Raise(0x6400);
    bytes tokenInfo(size, 0);
    facetsFs()->read(tokenInfo, 0);
    if (tokenInfo.size() <= TOKEN_INFO_STATE_BYTE ||
        tokenInfo[TOKEN_INFO_STATE_BYTE] < TOKEN_INFO_LOWEST_USABLE_STATE)
        Raise(0x6400);

    // Only the low byte of the login type is kept.
    m_fsVuvizoduv->setLoginType(static_cast<u8>(bio()->loginType() & 0xFF));
}

}  // namespace libapdu
