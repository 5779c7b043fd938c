/*
 * Reads the token's certificate and key objects from the object directory into the finder's
 * certificate and key lists, then pairs them. The constructor runs getcerts, getkeys and unite in
 * that order, so both lists are full before pairing starts. Each object's identifier is cut out of
 * its attribute file by the static field helpers, which read fields shaped by the layout table the
 * template is built over. Only the Java and Minsa instances are built in this file.
 */
#include "appcry/cry_object_finder.h"

#include <algorithm>

#include "libapdu.helper.h"

namespace libapdu {

// Read in member order: no lead bytes before a field or a certificate's fields, and two fields
// before the identifier for both kinds. Java's key usage 0 takes the usage from the key header,
// Minsa's 3 applies to every key, and both leave the key length at 0.
const CryObjectLayout JAVA_OBJECT_LAYOUT = {0, 0, 2, 2, 0, 0};
const CryObjectLayout MINSA_OBJECT_LAYOUT = {0, 0, 2, 2, 3, 0};

namespace {

const path PKCS11_PATH = {0x3F00, 0x6666, 0x5000, 0x0220};
const u16 ATTRIBUTE_FILE = 0x0001;
const u16 CERTIFICATE_FILE = 0x0002;
const u16 OBJECT_KIND = 0xF000;
const u16 CERTIFICATE_OBJECT = 0x1000;
const u16 KEY_OBJECT = 0x3000;
const std::size_t KEY_HEADER = 6;
const u8 USAGE_FROM_HEADER = 0;
const u8 HEADER_USAGE_BIT = 0x80;
const u16 PROVIDER_RSA = 0x1001;
const u8 CERTIFICATE_USAGE = 3;

// Example: objectFile(0x1001, 0x0002) gives 3F00/6666/5000/0220/1001/0002.
path objectFile(u16 object, u16 file) {
    path p = PKCS11_PATH;
    p.push_back(object);
    p.push_back(file);
    return p;
}

// The count is clamped to the buffer's size, so dropping more than the buffer holds empties it
// instead of erasing past its end.
void dropFront(bytes& buffer, std::size_t n) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffer.size())));
}

}  // namespace

template <const CryObjectLayout& Layout>
CCryObjectFinder<Layout>::CCryObjectFinder(CAdapter facets) {
    adapter = facets;
    getcerts();
    getkeys();
    unite();
}

template <const CryObjectLayout& Layout>
void CCryObjectFinder<Layout>::valid_field(const bytes& buffer) {
    // Example with fieldLead 0: {03, A, B, C} needs 0+1+3 = 4 bytes and passes, while {03, A}
    // raises. An empty buffer raises before its length byte is indexed.
    if (buffer.size() <= Layout.fieldLead) Raise(0x6281);
    const std::size_t whole = Layout.fieldLead + 1 + buffer[Layout.fieldLead];
    if (buffer.size() < whole) Raise(0x6281);
}

template <const CryObjectLayout& Layout>
void CCryObjectFinder<Layout>::skip_field(bytes& buffer) {
    valid_field(buffer);
    dropFront(buffer, Layout.fieldLead + 1 + buffer[Layout.fieldLead]);
}

template <const CryObjectLayout& Layout>
void CCryObjectFinder<Layout>::get_field(bytes& buffer) {
    valid_field(buffer);
    // The length is read before dropFront shifts the buffer. Because valid_field has already
    // checked that many value bytes are present, resize only cuts off the fields that follow and
    // never pads.
    const std::size_t length = buffer[Layout.fieldLead];
    dropFront(buffer, Layout.fieldLead + 1);
    buffer.resize(length);
}

template <const CryObjectLayout& Layout>
bytes CCryObjectFinder<Layout>::fieldAfter(bytes buffer, std::size_t before) {
    // Example: with before 2, {01 A, 01 B, 02 C D, ...} loses two fields and gives {C, D}. A short
    // field at any step raises 0x6281.
    for (std::size_t i = 0; i < before; ++i) skip_field(buffer);
    get_field(buffer);
    return buffer;
}

template <const CryObjectLayout& Layout>
std::vector<u16> CCryObjectFinder<Layout>::objects() {
    // This leaves the object directory selected. Both getcerts and getkeys call it, so the
    // directory is listed twice.
    try {
        adapter.fs->select(PKCS11_PATH);
        return adapter.fs->list(2);
    } catch (const IException&) {
        return {};
    }
}

template <const CryObjectLayout& Layout>
void CCryObjectFinder<Layout>::getcerts() {
    for (u16 fid : objects()) {
        // The FID's top nibble gives the kind: 0x1ABC is taken as a certificate, and 0x3ABC is
        // left for getkeys.
        if ((fid & OBJECT_KIND) != CERTIFICATE_OBJECT) continue;
        try {
            CCryptoInfo record;
            record.providerId = PROVIDER_RSA;
            record.usage = CERTIFICATE_USAGE;
            record.path = objectFile(fid, CERTIFICATE_FILE);
            adapter.fs->select(record.path);
            record.certificate = FileRead(adapter);

            // Turns .../fid/0002 into .../fid/0001, the same object's attribute file.
            record.path.back() = ATTRIBUTE_FILE;
            try {
                adapter.fs->select(record.path);
                bytes attributes = FileRead(adapter);
                // The certLead bytes go first (clamped). fieldAfter then works on its own buffer,
                // moved in.
                dropFront(attributes, Layout.certLead);
                record.objectId = fieldAfter(std::move(attributes), Layout.certFieldsBefore);
            } catch (const IException&) {
                // No identifier: the certificate is listed all the same.
            }
            // The record's path ends as the object's directory, .../fid, not as one of its files.
            record.path.pop_back();
            certs.push_back(std::move(record));
        } catch (const IException&) {
            // A certificate that cannot be read is left out.
        }
    }
}

template <const CryObjectLayout& Layout>
void CCryObjectFinder<Layout>::getkeys() {
    for (u16 fid : objects()) {
        if ((fid & OBJECT_KIND) != KEY_OBJECT) continue;
        try {
            CCryptoInfo record;
            record.providerId = PROVIDER_RSA;
            record.usage = Layout.keyUsage;
            record.keyLength = Layout.keyLength;
            // Taken before any file is selected, so a failure here drops the key without reading
            // anything for it.
            record.pinRef = pinUser();
            record.path = objectFile(fid, ATTRIBUTE_FILE);
            try {
                adapter.fs->select(record.path);
                bytes attributes = FileRead(adapter);
                // A header shorter than 6 bytes raises inside the inner try. The usage then stays
                // at the layout's value and the identifier stays empty.
                if (attributes.size() < KEY_HEADER) Raise(0x6281);
                // Example: a first header byte of 0x81 gives usage 2, and 0x01 gives usage 1.
                if (Layout.keyUsage == USAGE_FROM_HEADER)
                    record.usage = (attributes[0] & HEADER_USAGE_BIT) != 0 ? 2 : 1;
                dropFront(attributes, KEY_HEADER);
                record.objectId = fieldAfter(std::move(attributes), Layout.keyFieldsBefore);
            } catch (const IException&) {
                // What was read stays; the key is listed all the same.
            }
            // Drops the 0001 file so that a key's path has the same object-directory shape as a
            // certificate's.
            record.path.pop_back();
            keys.push_back(std::move(record));
        } catch (const IException&) {
            // A key without a PIN reference is left out.
        }
    }
}

// Only the Java and Minsa layouts are instantiated here.
template class CCryObjectFinder<JAVA_OBJECT_LAYOUT>;
template class CCryObjectFinder<MINSA_OBJECT_LAYOUT>;

}  // namespace libapdu
