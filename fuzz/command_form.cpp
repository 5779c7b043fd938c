// The javax.smartcardio sender's view of a command on arbitrary bytes: the one re-encoding
// changes nothing else, the forms CommandAPDU accepts are commands the library's own splitter
// reads, and the answer room of any command is bounded.
#include <cstddef>
#include <cstdint>

#include "CommandForm.h"
#include "libapdu.internal.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    using namespace BRNC::APDUSupport;
    const libapdu::bytes command(input, input + size);

    const libapdu::bytes adjusted = AdjustForCommandAPDU(command);
    if (adjusted.size() + 1 == command.size()) {
        // A short Le written as 00 xx loses its 00.
        check(size == 6 && command[4] == 0x00);
        check(libapdu::bytes(command.begin(), command.begin() + 4) ==
              libapdu::bytes(adjusted.begin(), adjusted.begin() + 4));
        check(adjusted[4] == command[5]);
    } else {
        check(adjusted == command);
    }

    if (IsIsoCommand(adjusted)) {
        libapdu::bytes header;
        libapdu::bytes data;
        libapdu::u16 le = 0;
        try {
            libapdu::IAPDUDefinitions::parse_capdu(adjusted, header, data, le);
        } catch (const libapdu::IException&) {
            check(false);
        }
    }

    const std::size_t room = AnswerCapacity(command);
    check(room >= 2 && room <= 65536 + 2);
    return 0;
}
