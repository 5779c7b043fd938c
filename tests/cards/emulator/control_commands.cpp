/*
 * Carries out one control line. The first word picks the request, the following words are read as
 * whitespace-separated fields, and each request changes or reads one slot from the vector. Every
 * exception raised while parsing or inside a slot becomes an "error <what>" reply, so a bad line
 * costs the client only that reply. Each reply ends in a newline.
 */
#include "cards/emulator/control_commands.h"

#include <exception>
#include <sstream>
#include <stdexcept>

namespace emulator {

namespace {

libapdu::bytes fromHex(const std::string& text) {
    // Only whole bytes are accepted: "A4" is one byte, while "A" and the empty text are refused.
    if (text.empty() || text.size() % 2 != 0) throw std::invalid_argument("bad hex: " + text);
    libapdu::bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::size_t used = 0;
        // Each pair is parsed alone. When stoul stops early, as in "0G", used is 1 and the text is
        // rejected; a pair stoul cannot start on throws std::invalid_argument itself, which the
        // caller's catch also handles.
        const unsigned long value = std::stoul(text.substr(i, 2), &used, 16);
        if (used != 2) throw std::invalid_argument("bad hex: " + text);
        out.push_back(static_cast<libapdu::u8>(value));
    }
    return out;
}

EmulatedSlot& slotOf(std::istringstream& in, std::vector<EmulatedSlot>& slots) {
    std::size_t slot = slots.size();
    // A missing or non-numeric slot fails the read. With two slots, "2" is out of range and is
    // refused the same way.
    if (!(in >> slot) || slot >= slots.size()) throw std::invalid_argument("no such slot");
    return slots[slot];
}

std::string word(std::istringstream& in, const char* what) {
    std::string out;
    if (!(in >> out)) throw std::invalid_argument(std::string("missing ") + what);
    return out;
}

}  // namespace

std::string runControlCommand(const std::string& line, std::vector<EmulatedSlot>& slots) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    try {
        if (verb == "ping") return "ok\n";
        if (verb == "insert") {
            EmulatedSlot& slot = slotOf(in, slots);
            slot.insert(word(in, "family"));
            return "ok\n";
        }
        if (verb == "answer") {
            EmulatedSlot& slot = slotOf(in, slots);
            libapdu::bytes command = fromHex(word(in, "command"));
            libapdu::bytes answer = fromHex(word(in, "answer"));
            // An answer must carry at least SW1 SW2; a lone "90" is refused.
            if (answer.size() < 2) throw std::invalid_argument("an answer ends in SW1 SW2");
            slot.answerWith(std::move(command), std::move(answer));
            return "ok\n";
        }
        if (verb == "want-le") {
            EmulatedSlot& slot = slotOf(in, slots);
            libapdu::bytes aid = fromHex(word(in, "AID"));
            const libapdu::bytes le = fromHex(word(in, "Le"));
            if (le.size() != 1) throw std::invalid_argument("Le is one byte");
            slot.wantLeOnSelect(std::move(aid), le[0]);
            return "ok\n";
        }
        if (verb == "transcript") {
            // takeTranscript empties the slot's record, so the next request returns only newer
            // commands.
            const std::vector<std::string> commands = slotOf(in, slots).takeTranscript();
            // For example, two recorded commands give "ok 2" followed by two hex lines.
            std::string out = "ok " + std::to_string(commands.size()) + "\n";
            for (const std::string& c : commands) out += c + "\n";
            return out;
        }
        return "error unknown request: " + verb + "\n";
    } catch (const std::exception& e) {
        return std::string("error ") + e.what() + "\n";
    }
}

}  // namespace emulator
