// What the Vuvizoduv file-system tests share: the family's applet with a stand-in for its
// PIN facet, and the card's answers written out as FCP templates and LIST items.
#pragma once

#include <string>

#include "applet_vuvizoduv.h"
#include "libapdu.h"
#include "support/scripted_sender.h"

namespace vuvtest {

// The PIN facet gives the file system nothing but the user PIN path. This stand-in either
// gives a fixed path without touching the card or, like the family's own facet, selects a
// directory on its first call and takes the user's login type from byte 1 of its security
// attributes: {3F00, type}.
class StandInPin : public libapdu::IAppPin {
public:
    StandInPin(libapdu::IApplet* applet, libapdu::path user);
    static StandInPin* readingFrom(libapdu::IApplet* applet, libapdu::path directory);

    const libapdu::path& pathUser() override;

private:
    libapdu::IApplet* m_applet;
    libapdu::path m_user;
    libapdu::path m_directory;
};

// The family's applet with its own facets, the file system's login type in reach.
class FamilyApplet : public libapdu::CAppletVuvizoduv {
public:
    using libapdu::CAppletVuvizoduv::CAppletVuvizoduv;
    libapdu::CFSVuvizoduv& vfs() { return *m_fsVuvizoduv; }
};

// The family's applet with the stand-in installed in place of the PIN facet, for tests of the
// file system alone.
class TestApplet : public FamilyApplet {
public:
    // User PIN {3F00, 0020}, no card I/O.
    explicit TestApplet(libapdu::ISender* sender);
    TestApplet(libapdu::ISender* sender, libapdu::path user);
    // The user PIN path as the card's directory says, read on the first call.
    static std::unique_ptr<TestApplet> readingPinFrom(
        libapdu::ISender* sender, libapdu::path directory = {0x3F00, 0x3000, 0x3002});
};

// One TLV with a short length, as hexadecimal text: tlv("87", "38") is "87 01 38".
std::string tlv(const std::string& tag, const std::string& value);

// SELECT answers (FCP and 90 00) as hexadecimal text. Attributes default to the user PIN
// 0x20 in every condition; `name` is the value of 84 (none when empty).
std::string dfAnswer(const std::string& fid, const std::string& name = "",
                     const std::string& attributes = "00 20 00 20 00 20 00 20 00 20 00 20");
std::string efAnswer(const std::string& fid, const std::string& size,
                     const std::string& attributes = "00 00 00 20 00 20 00 20");

// The 16-byte DF name of a logical path, e.g. dfName("E00E 0B00") = "0E E0 00 0B" + 12 x 00.
std::string dfName(const std::string& logical);
// A D2 item of a directory: FID and DF name.
std::string dirItem(const std::string& fid, const std::string& logical);

// The home directory's answer, without a DF name.
extern const std::string HOME_DF;

// What the card sees when the facet selects the existing named directory `logical`, DF
// `fid` in the home directory: SELECT of the home directory, SELECT by DF name, SELECT by path.
testing_support::ScriptedSender& expectNamed(testing_support::ScriptedSender& card, const std::string& fid,
                 const std::string& logical);

// The commands as the family sends them.
std::string selectPath(const std::string& ids);
std::string selectName(const std::string& logical);
extern const char* const SELECT_HOME;
extern const char* const LIST_DIRECTORIES;
extern const char* const LIST_FILES;

}  // namespace vuvtest
