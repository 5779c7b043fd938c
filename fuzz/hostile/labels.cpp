// Label operations of the families that keep the label in a card file (Karo's are with its
// other operations): the Vuvizoduv space-padded field, the Java and Minsa label file with its
// resize and volatile marker, the Velt name files in UTF-8 and 8-bit text.
#include "applabel/label_java.h"
#include "applabel/label_minsa.h"
#include "applabel/label_velt.h"
#include "hostile.h"

namespace {

using hostile::Session;

const libapdu::u16 VUVIZODUV = 0x2101;
const libapdu::u16 JAVA = 0x2001;
const libapdu::u16 MINSA = 0x2204;
const libapdu::u16 VELT = 0x1002;
// Past the 32 bytes a label file holds.
const std::size_t MAX_LABEL = 40;

void labelRead(Session& s) { s.token.label()->read(); }
void labelWrite(Session& s) { s.token.label()->write(s.input.chunk(MAX_LABEL)); }

void marker(Session& s) {
    libapdu::IAppLabel* label = s.token.label();
    if (auto* java = dynamic_cast<libapdu::CLabelJava*>(label)) java->volatile_update();
    if (auto* minsa = dynamic_cast<libapdu::CLabelMinsa*>(label)) minsa->volatile_update();
    if (auto* velt = dynamic_cast<libapdu::CLabelVelt*>(label)) velt->volatile_update();
}

const hostile::Registration registrations[] = {
    {VUVIZODUV, "vuvizoduv_label_read", labelRead},
    {VUVIZODUV, "vuvizoduv_label_write", labelWrite},
    {JAVA, "java_minsa_label_marker", marker},
    {JAVA, "java_minsa_label_read", labelRead},
    {JAVA, "java_minsa_label_write", labelWrite},
    {MINSA, "java_minsa_label_marker", marker},
    {MINSA, "java_minsa_label_read", labelRead},
    {MINSA, "java_minsa_label_write", labelWrite},
    {VELT, "velt_label_marker", marker},
    {VELT, "velt_label_read", labelRead},
    {VELT, "velt_label_write", labelWrite},
};

}  // namespace
