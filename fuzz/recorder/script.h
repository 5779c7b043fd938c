// The choices of one input (which way a token is opened, which operations run, their
// arguments) written in the order the target reads them; the recorder puts the card's answers
// in between. The arguments are written as the target draws them (hostile/hostile.h,
// hostile/common.cpp), operations by their names in the target's own registry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hostile/hostile.h"

namespace recorder {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

class Script {
public:
    Script& byte(u8 b);
    // Two bytes, high first.
    Script& word(u16 w);
    Script& flag(bool f);
    Script& raw(const bytes& b);
    // A length the target reads with Input::length(limit); refused above the limit.
    Script& length(std::size_t n, std::size_t limit);
    Script& chunk(const bytes& b, std::size_t limit);
    Script& text(const std::string& t, std::size_t limit);

    // The hostile card's own opening: a card of the model, SELECT of the applet and its
    // start-up checks, then a switch to the file-system layout when one is given.
    Script& library(u16 appletId, const libapdu::TTokenType& model, int layout = -1);
    // The bridge's opening on a card of the model: the probe of the provider's families, the
    // model gate of a Java token, the final selection. `chosen` is the applet the probe
    // settles on, whose operations follow. A Java token's gate then reads the chip data
    // over a channel of its own, which the input offers with a flag: write it next.
    Script& bridge(const libapdu::TTokenType& model, u16 chosen);
    // An operation of the opened applet, by its registered name.
    Script& op(const std::string& name);
    // Arguments as the common operations draw them on the opened applet's family: lengths up
    // to one of its limits, PINs, labels, data that the input gives, identifiers, paths and
    // file descriptors.
    Script& length(std::size_t n, std::size_t hostile::Family::*limit);
    Script& pin(const std::string& p);
    Script& label(const bytes& l);
    Script& data(const bytes& d);
    Script& fid(u16 f);
    Script& path(const libapdu::path& p);
    Script& fileInfo(u8 type, u16 size, u8 readAccess, u8 writeAccess);

    const bytes& choices() const { return m_choices; }

private:
    // A value as Input reads one of its type.
    Script& value(u8 v) { return byte(v); }
    Script& value(u16 v) { return word(v); }
    // One of the family's known values by its index, or the value itself after the index
    // past the known ones.
    template <typename T>
    Script& pick(const std::vector<T>& known, T v);
    const hostile::Family& family() const;

    bytes m_choices;
    u16 m_applet = 0;
};

}  // namespace recorder
