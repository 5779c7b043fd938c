// Card answers to protected commands, from a card that says whatever it likes: the packing
// facets of the Java, Minsa, Velt and Vuvizoduv families must end every answer in a result
// or a card error, never in a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "applet_java.h"
#include "applet_minsa.h"
#include "applet_velt.h"
#include "applet_vuvizoduv.h"
#include "libapdu.internal.h"

using namespace libapdu;

namespace {

// Hands out the fuzz input as a sequence of answers, each preceded by its one-byte length.
class FuzzCard : public ISender {
public:
    FuzzCard(const uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

    void send(const bytes&, bytes& answer) override {
        if (m_left == 0) {
            answer = {0x6F, 0x00};
            return;
        }
        std::size_t n = m_data[0];
        ++m_data;
        --m_left;
        if (n > m_left) n = m_left;
        answer.assign(m_data, m_data + n);
        m_data += n;
        m_left -= n;
    }
    // A first-generation Velt model, so that the Velt applet accepts the card.
    bytes atr() override {
        return {0x3B, 0xE2, 0x00, 0xFF, 0xC1, 0x10, 0x31, 0xFE, 0x55, 0xC8, 0x02, 0x9C};
    }

private:
    const uint8_t* m_data;
    std::size_t m_left;
};

std::unique_ptr<IApplet> appletFor(uint8_t family, ISender* card) {
    switch (family % 4) {
        case 0:
            return std::unique_ptr<IApplet>(new CAppletJava(card));
        case 1:
            return std::unique_ptr<IApplet>(new CAppletMinsa(card));
        case 2:
            return std::unique_ptr<IApplet>(new CAppletVelt(card));
        default:
            return std::unique_ptr<IApplet>(new CAppletVuvizoduv(card));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    FuzzCard card(data + 2, size - 2);
    std::unique_ptr<IApplet> applet = appletFor(data[0], &card);
    for (std::size_t slot = 0; slot <= 4; ++slot)
        applet->pack()->keySet(slot, bytes(24, static_cast<u8>(0x10 + slot)));

    // Command data of a size chosen by the input, across the piece boundaries.
    const bytes command = [&] {
        bytes c = {0x80, 0x2A, 0x00, 0x00};
        const std::size_t n = (data[1] * 3u) % 240;
        if (n) {
            c.push_back(static_cast<u8>(n));
            c.insert(c.end(), n, 0x5A);
        }
        return c;
    }();
    bytes answer(2, 0);
    try {
        applet->pack()->sm(command, answer);
    } catch (const IException&) {
    }
    return 0;
}
