// What the key-object facets parse of data that comes from the card: the modulus of a DER
// certificate, the attribute fields of the object files, and the pairing of certificates with
// keys by their identifiers. Whatever the bytes, each ends in a result or a card error.
//
// The first input byte picks the parser; the rest is its input:
//   0  a certificate;
//   1  an attribute file, walked field by field with both finders' readers;
//   2  records to pair, each: a kind byte (bit 0 set: a certificate), an identifier
//      (length byte, at most 8 bytes), then for a certificate a two-byte length and its DER,
//      for a key its length byte.
#include <cstddef>
#include <cstdint>

#include "appcry/cry_object_finder.h"

using namespace libapdu;

namespace {

const std::size_t MAX_RECORDS = 16;
const std::size_t MAX_ID = 8;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}
    bool empty() const { return m_left == 0; }
    u8 byte() {
        if (m_left == 0) return 0;
        --m_left;
        return *m_data++;
    }
    bytes take(std::size_t n) {
        if (n > m_left) n = m_left;
        bytes out(m_data, m_data + n);
        m_data += n;
        m_left -= n;
        return out;
    }
    bytes rest() { return take(m_left); }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

class RecordFinder : public CCryFinder {
public:
    explicit RecordFinder(Reader& in) {
        for (std::size_t i = 0; i < MAX_RECORDS && !in.empty(); ++i) {
            const bool certificate = (in.byte() & 1) != 0;
            CCryptoInfo record;
            record.objectId = in.take(in.byte() % (MAX_ID + 1));
            if (certificate) {
                const std::size_t length = static_cast<std::size_t>(in.byte()) << 8 | in.byte();
                record.certificate = in.take(length);
                certs.push_back(record);
            } else {
                record.keyLength = in.byte();
                keys.push_back(record);
            }
        }
        unite();
    }

protected:
    void getcerts() override {}
    void getkeys() override {}
};

template <typename Finder>
void walkFields(bytes buffer) {
    try {
        Finder::valid_field(buffer);
        bytes value = buffer;
        Finder::get_field(value);
    } catch (const IException&) {
    }
    // Every skip takes at least one byte, so the walk ends.
    try {
        while (!buffer.empty()) Finder::skip_field(buffer);
    } catch (const IException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    try {
        switch (in.byte() % 3) {
            case 0:
                extractPublicKeyFromCert(in.rest());
                break;
            case 1: {
                const bytes file = in.rest();
                walkFields<CJavaFinder>(file);
                walkFields<CMinsaFinder>(file);
                break;
            }
            default: {
                const RecordFinder finder(in);
                finder.containers();
            }
        }
    } catch (const IException&) {
    }
    return 0;
}
