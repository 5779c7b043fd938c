// What the key-object facets parse of data that comes from the card: the modulus of a DER
// certificate, the attribute fields of the object files, the pairing of certificates with
// keys by their identifiers, the attribute files of Vuvizoduv key objects, and the
// certificate files, the name file and the key-size table of Velt tokens. Whatever the
// bytes, each ends in a result or a card error.
//
// The first input byte picks the parser; the rest is its input:
//   0  a certificate;
//   1  an attribute file, walked field by field with every object finder's readers;
//   2  records to pair, each: a kind byte (bit 0 set: a certificate), an identifier
//      (length byte, at most 8 bytes), then for a certificate a two-byte length and its DER,
//      for a key its length byte;
//   3  a Vuvizoduv attribute file;
//   4  a Velt certificate file, behind the two bytes of its FID;
//   5  a Velt name file, behind the two bytes of the key file's FID to look up;
//   6  a Velt key-size table, behind the key number to look up.
#include <cstddef>
#include <cstdint>

#include "appcry/cry_velt_finder.h"
#include "appcry/cry_vuvizoduv.h"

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
    // High byte first, each read in its own statement: the operands of one expression have
    // no order of their own.
    u16 word() {
        const u16 high = byte();
        return static_cast<u16>(high << 8 | byte());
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
                const std::size_t length = in.word();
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
        switch (in.byte() % 7) {
            case 0:
                extractPublicKeyFromCert(in.rest());
                break;
            case 1: {
                const bytes file = in.rest();
                walkFields<CJavaFinder>(file);
                walkFields<CMinsaFinder>(file);
                walkFields<CVelt4FipsFinder>(file);
                break;
            }
            case 2: {
                const RecordFinder finder(in);
                finder.containers();
                break;
            }
            case 3:
                GetValueFromAtributeFile(in.rest());
                break;
            case 4: {
                const u16 fid = in.word();
                bytes certificate;
                bytes id;
                readVeltCertificateFile(in.rest(), fid, certificate, id);
                break;
            }
            case 5: {
                const u16 fid = in.word();
                veltContainerName(in.rest(), fid);
                break;
            }
            default: {
                const u8 k = in.byte();
                veltKeyLength(in.rest(), k);
            }
        }
    } catch (const IException&) {
    }
    return 0;
}
