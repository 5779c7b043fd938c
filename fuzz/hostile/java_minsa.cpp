// The Java and Minsa families on the hostile card: their common operations (the file system,
// information, PIN, label and the key objects the finder pairs), and what only they do: the
// volatile markers of the file system and the label, the FIPS key change over secure
// messaging, the key generation and the second user's PIN. The card manager answers the
// information queries.
#include "appfs/fs_java.h"
#include "appfs/fs_minsa.h"
#include "applabel/label_java.h"
#include "applabel/label_minsa.h"
#include "apppin/pin_java.h"
#include "apppin/pin_minsa.h"
#include "hostile.h"

namespace {

using hostile::Family;
using hostile::Session;
using libapdu::u16;

const u16 JAVA = 0x2001;
const u16 JAVA_MANAGER = 0x2002;
const u16 MINSA = 0x2204;
const std::size_t MAX_PIN = 48;
// Past the key-change data a FIPS key reference takes.
const std::size_t MAX_KEY = 40;

Family javaMinsa() {
    Family f;
    f.longestPin = MAX_PIN;
    f.mostRandom = 100;
    // The PKCS#11 object directory, whose key objects are 3xxx.
    f.keyPlaces = {{{0x3F00, 0x6666, 0x5000, 0x0220}, 0x3000}};
    return f;
}

Family manager() {
    Family f;
    f.groups = Family::INFORMATION;
    return f;
}

// The facet's own members, whichever of the two families the token holds.
template <typename Call>
void onPinFacet(Session& s, Call call) {
    if (auto* java = dynamic_cast<libapdu::CPinJava*>(s.token.pin())) call(*java);
    if (auto* minsa = dynamic_cast<libapdu::CPinMinsa*>(s.token.pin())) call(*minsa);
}

void marker(Session& s) {
    if (auto* java = dynamic_cast<libapdu::CFSJava*>(s.token.fs())) java->volatile_update();
    if (auto* minsa = dynamic_cast<libapdu::CFSMinsa*>(s.token.fs())) minsa->volatile_update();
}

void labelMarker(Session& s) {
    libapdu::IAppLabel* label = s.token.label();
    if (auto* java = dynamic_cast<libapdu::CLabelJava*>(label)) java->volatile_update();
    if (auto* minsa = dynamic_cast<libapdu::CLabelMinsa*>(label)) minsa->volatile_update();
}

void keySet(Session& s) {
    onPinFacet(s, [&](auto& pin) {
        const libapdu::u8 reference = s.input.byte();
        pin.FipsFinChange(reference, s.input.chunk(MAX_KEY));
    });
}

void keyGen(Session& s) {
    onPinFacet(s, [&](auto& pin) { pin.keyGen(s.input.chunk(MAX_PIN)); });
}

void secondUser(Session& s) {
    onPinFacet(s, [&](auto& pin) { pin.select(pin.pathUser2()); });
}

const hostile::Common JAVA_COMMON(JAVA, "java_minsa", javaMinsa);
const hostile::Common MINSA_COMMON(MINSA, "java_minsa", javaMinsa);
const hostile::Common MANAGER_COMMON(JAVA_MANAGER, "java_manager", manager);

// The Java and Minsa applets take the same operations.
struct BothFamilies {
    BothFamilies(const char* name, hostile::Operation operation)
        : java(JAVA, name, operation), minsa(MINSA, name, operation) {}
    hostile::Registration java;
    hostile::Registration minsa;
};

const BothFamilies registrations[] = {
    {"java_minsa_marker", marker},
    {"java_minsa_label_marker", labelMarker},
    {"java_minsa_key_set", keySet},
    {"java_minsa_key_gen", keyGen},
    {"java_minsa_second_user", secondUser},
};

}  // namespace
