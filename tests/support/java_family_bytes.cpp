/*
 * Defines the expected wire bytes of the two applet families as hex text, each family paired with
 * a factory for its applet, plus the card answers that scripted transcripts reuse.
 */
#include "support/java_family_bytes.h"

#include <ostream>

#include "applet_java.h"
#include "applet_minsa.h"
#include "support/hex.h"

namespace javatest {

using libapdu::bytes;
using namespace testing_support;

// The values follow FamilyBytes' field order, from name and factory through to change, so a
// reordered field silently shifts every command after it.
const FamilyBytes JAVA_BYTES = {
    "Java",
    [](libapdu::ISender* s) { return std::unique_ptr<libapdu::IApplet>(new libapdu::CAppletJava(s)); },
    "00 A4 08 04",
    "00 A4 00 04 00",
    "00 A4 04 00 07 A0 00 00 03 12 02 02",
    "80 16 01 00",
    "00 E4 00 00",
    "80 01",
    "80 18 00 00",
    "80 15 00 00",
    "80 1B 00 00",
    "00 CA 01",
    "80 17 00 00",
    "80 07 00",
    "80 11 00",
    "80 0F 00",
};

const FamilyBytes MINSA_BYTES = {
    "Minsa",
    [](libapdu::ISender* s) { return std::unique_ptr<libapdu::IApplet>(new libapdu::CAppletMinsa(s)); },
    "80 03 08 04",
    "80 03 00 04 00",
    "00 A4 04 00 08 A0 00 00 04 48 00 04 01",
    "80 09 01 00",
    "80 01 00 00",
    "80 0D",
    "80 1C 00 00",
    "80 1B 00 00",
    "80 1D 00 00",
    "80 02 01",
    "80 12 00 00",
    "80 14 00",
    "80 10 00",
    "80 18 00",
};

// gtest calls PrintTo to show a parameter's value, so parameterised tests name each family instead
// of dumping its bytes.
void PrintTo(const FamilyBytes& f, std::ostream* os) { *os << f.name; }

const char* const DIRECTORY_ANSWER = "01 01 01 03 02 00 00 04 05 00 00 00 00 00 90 00";

// The caller's two size bytes are spliced between a fixed prefix and suffix: fileAnswer("00 14")
// gives "01 01 02 03 02 00 14 04 05 00 21 21 21 21 90 00".
std::string fileAnswer(const std::string& size) {
    return "01 01 02 03 02 " + size + " 04 05 00 21 21 21 21 90 00";
}

}  // namespace javatest
