/*
 * Builds the transcript text of the applet's commands and answers as hex bytes; each command ends
 * with a 00 Le byte, and lengths go high byte first.
 */
#include "gost_applet_under_test.h"

#include <cstdio>

#include "support/hex.h"

namespace gost_testing {

using namespace testing_support;

namespace {

// Keeps only the low byte of v, so 0x108 prints as 08.
std::string byteText(std::size_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(v & 0xFF));
    return text;
}

// Reverses the bytes of a tag, so 00000011 becomes 11 00 00 00 as commands send it.
std::string lowFirst(const std::string& tag) {
    libapdu::bytes b = hex(tag);
    return toHex(libapdu::bytes(b.rbegin(), b.rend()));
}

}  // namespace

std::string listAttributes(const std::string& fid) { return "80 13 40 00 02 " + fid + " 00"; }

std::string removeObject(const std::string& fid) { return "80 12 30 00 02 " + fid + " 00"; }

std::string getContent(const std::string& fid) { return "80 13 20 00 06 " + fid + " 11 00 00 00 00"; }

// Lc is the FID, four tag bytes and two length bytes plus the value: a three-byte value gives 0B.
std::string setAttribute(const std::string& fid, const std::string& tag, const std::string& value) {
    const std::size_t length = hex(value).size();
    return "80 13 30 00 " + byteText(length + 8) + " " + fid + " " + lowFirst(tag) + " " +
           byteText(length >> 8) + " " + byteText(length) + " " + value + " 00";
}

std::string attributeRecord(const std::string& tag, const std::string& value) {
    const std::size_t length = hex(value).size();
    return tag + " " + byteText(length >> 8) + " " + byteText(length) + " " + value;
}

// Every object is listed with kind 04.
std::string objectList(const std::vector<std::string>& fids) {
    std::string text = "00 00 " + byteText(fids.size());
    for (const std::string& fid : fids) text += " " + fid + " 04";
    return text + " 90 00";
}

}  // namespace gost_testing
