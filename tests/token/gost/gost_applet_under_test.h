// A Gost applet over a transcript, with an information facet that answers the free memory
// from a setting, so the file system's transcripts hold only its own commands.
#pragma once

#include <vector>

#include "applet_gost.h"
#include "support/scripted_sender.h"

namespace gost_testing {

class StandInInfo : public libapdu::IAppInfo {
public:
    libapdu::u32 memoryFree() override {
        ++asked;
        return free;
    }
    libapdu::u32 free = 0xFFFF;
    int asked = 0;
};

class GostUnderTest : public libapdu::CAppletGost {
public:
    explicit GostUnderTest(libapdu::ISender* sender) : libapdu::CAppletGost(sender) {
        m_info.reset(standIn = new StandInInfo);
    }
    StandInInfo* standIn;
};

struct GostTranscript {
    testing_support::ScriptedSender sender;
    GostUnderTest applet{&sender};

    libapdu::IAppFS& fs() { return *applet.fs(); }
    GostTranscript& expect(const std::string& command, const std::string& answer) {
        sender.expect(command, answer);
        return *this;
    }
    // Everything the transcript expected has been sent.
    bool done() const { return sender.script()->next == sender.script()->steps.size(); }
};

// Attribute tags of the file layout, as eight hex digits.
const char* const PATH = "8000F11E";
const char* const SIZE = "00000161";
const char* const LINK = "8000BADA";
const char* const PRIVATE = "00000002";
const char* const CONTENT = "00000011";

// Transcript text of the applet's commands and answers.
const char* const LIST_OBJECTS = "80 12 10 00 01 01";
const char* const NEW_OBJECT = "80 12 20 00 01 04 00";
std::string listAttributes(const std::string& fid);
std::string removeObject(const std::string& fid);
std::string getContent(const std::string& fid);
// SET ATTRIBUTE with a one-byte Lc; tag as eight hex digits, high byte first.
std::string setAttribute(const std::string& fid, const std::string& tag, const std::string& value);
// One record of a LIST ATTRIBUTES answer: tag high byte first, length, value.
std::string attributeRecord(const std::string& tag, const std::string& value);
// A LIST OBJECTS answer: the byte not read, the count, FID and kind 04 per object, 90 00.
std::string objectList(const std::vector<std::string>& fids);

}  // namespace gost_testing
