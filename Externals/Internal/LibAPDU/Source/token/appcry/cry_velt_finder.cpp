/*
 * Finds Velt RSA certificates and keys outside FIPS mode and pairs them into containers. The
 * constructor fills the certificates from the certificate directory, then the keys, then unites
 * them. Keys are found in two passes that share one key-size table: first the CAPI key files,
 * named through the name file, then the object-store key files, whose identifier comes from a byte
 * of the file. Every key record's path gains its key number as its last element. The parsing
 * helpers work on byte buffers only and touch no card.
 */
#include "appcry/cry_velt_finder.h"

#include <algorithm>
#include <cstdio>

#include "libapdu.helper.h"
#include "path_join.h"

namespace libapdu {

// RSA11_PATH holds the key-size table, and the non-FIPS facet selects it before it sets a key
// reference.
const path RSA11_PATH = {0x3F00, 0x6666, 0x1001};
const path CERT_PATH = {0x3F00, 0x6666, 0x1002};
const path CAPI_PATH = {0x3F00, 0x6666, 0x6000};
const path LKEYS_PATH = {0x3F00, 0x6666, 0x5000, 0x0201};

namespace {

const u16 PROVIDER_RSA = 0x1001;
const u8 RSA_USAGE = 3;

const u16 NAME_FILE = 0xECEC;
const u16 SIZE_TABLE = 0x1001;

// A certificate file's header: two bytes, then the length word.
const std::size_t LENGTH_AT = 2;
const std::size_t CERTIFICATE_AT = 4;
// Trailer bytes in front of the text that leads to the identifier.
const std::size_t TRAILER_SKIPPED = 6;

// Example: entry 0x4010 has bit 14 set, so its low byte 0x10 counts 16 blocks of 8, which is 128
// bytes. Entry 0x0080 gives 128 bytes as it stands.
const u16 SIZE_IN_BLOCKS = 0x4000;
const u16 BLOCK = 8;

const u16 HIGH_NIBBLE = 0xF000;
const u16 HIGH_BYTE = 0xFF00;
const u16 CERTIFICATE_FILES = 0x0000;
const u16 CAPI_FILES_FIRST = 0x1000;
const u16 CAPI_FILES_LAST = 0x2000;
const u16 OBJECT_STORE_FILES = 0x0500;
// The byte of an object-store key file that, plus one, is its container identifier.
const u16 OBJECT_STORE_ID_AT = 11;

const u8 FIELD_END = 0x00;
const u8 CONTAINER_START = '=';
const u8 KEY_FILE_START = '&';

// The byte read from the selected file at the offset.
u8 byteAt(IAppFS& fs, u16 offset) {
    // Reads one byte at the offset of whatever file is currently selected, so the caller must
    // select first.
    bytes one(1, 0);
    fs.read(one, offset);
    return one[0];
}

}  // namespace

bool readVeltCertificateFile(const bytes& file, u16 fid, bytes& certificate, bytes& objectId) {
    if (file.size() < CERTIFICATE_AT) return false;
    // Example: length bytes 04 01 give 0x0104 - 4 = 256 certificate bytes. A stored word below 4
    // wraps to above 65000, and the next check then returns false for any smaller file.
    const u16 length = static_cast<u16>((file[LENGTH_AT] | file[LENGTH_AT + 1] << 8) - CERTIFICATE_AT);
    if (file.size() - CERTIFICATE_AT < length) return false;
    const auto begin = file.begin() + CERTIFICATE_AT;
    const auto trailer = begin + length;
    certificate.assign(begin, trailer);

    // With fewer than 6 bytes after the certificate, the identifier is the FID's low byte: FID
    // 0x0003 gives {03}.
    if (file.end() - trailer < static_cast<std::ptrdiff_t>(TRAILER_SKIPPED)) {
        objectId = {static_cast<u8>(fid & 0xFF)};
        return true;
    }
    // Skips the first text up to its 00. When there is no 00 at all, at stays at the end and the
    // identifier is empty.
    auto at = std::find(trailer + TRAILER_SKIPPED, file.end(), FIELD_END);
    if (at != file.end()) ++at;
    objectId.assign(at, std::find(at, file.end(), FIELD_END));
    return true;
}

u16 veltKeyLength(const bytes& table, u8 k) {
    // Example: k 2 reads table bytes 4 and 5, so a 5-byte table gives 0.
    const std::size_t at = 2 * static_cast<std::size_t>(k);
    if (table.size() < at + 2) return 0;
    const u16 entry = static_cast<u16>(table[at] | table[at + 1] << 8);
    const u16 length = entry & 0xFF;
    return (entry & SIZE_IN_BLOCKS) != 0 ? static_cast<u16>(length * BLOCK) : length;
}

bytes veltContainerName(const bytes& names, u16 fid) {
    char text[8];
    // Example: fid 0x1a2b gives "&1a2b". Only the five characters are searched for, without the
    // terminator.
    std::snprintf(text, sizeof text, "&%04x", static_cast<unsigned>(fid));
    const bytes reference(text, text + 5);
    const auto at = std::search(names.begin(), names.end(), reference.begin(), reference.end());
    if (at == names.end()) Raise(0x6A82);
    // Example: in "=abc&1001&1002" with fid 0x1002, the search goes back to the '=' at the start.
    // base() is the byte after it, and the cut at the first '&' gives "abc".
    const auto start = std::find(std::make_reverse_iterator(at), names.rend(), CONTAINER_START);
    if (start == names.rend()) Raise(0x6281);
    const auto name = start.base();
    return bytes(name, std::find(name, at, KEY_FILE_START));
}

CVelt4Finder::CVelt4Finder(CAdapter facets) {
    adapter = facets;
    getcerts();
    getkeys();
    unite();
}

void CVelt4Finder::getcerts() {
    // Cleared so that running it again does not duplicate records.
    certs.clear();
    std::vector<u16> fids;
    // The result is not checked here, so certificates come only from whatever FIDs end up in the
    // list.
    childrenOf(CERT_PATH, 1, fids);
    for (u16 fid : fids) {
        // Only FIDs 0xxx count as certificate files: 0x0001 does, 0x1001 does not.
        if ((fid & HIGH_NIBBLE) != CERTIFICATE_FILES) continue;
        try {
            CCryptoInfo record;
            record.providerId = PROVIDER_RSA;
            record.usage = RSA_USAGE;
            record.path = joined(CERT_PATH, fid);
            adapter.fs->select(record.path);
            // A file too short for what it announces holds no certificate to list.
            if (!readVeltCertificateFile(FileRead(adapter), fid, record.certificate, record.objectId))
                continue;
            certs.push_back(std::move(record));
        } catch (const IException&) {
            // A certificate that cannot be read is left out.
        }
    }
}

void CVelt4Finder::getkeys() {
    keys.clear();
    bytes names;
    try {
        adapter.fs->select(joined(CAPI_PATH, NAME_FILE));
        // When the name file cannot be read, names stays empty, and that skips the CAPI pass
        // below.
        names = FileRead(adapter);
    } catch (const IException&) {
        // No names: the CAPI key files are not looked at.
    }
    bytes sizes;
    try {
        adapter.fs->select(joined(RSA11_PATH, SIZE_TABLE));
        sizes = FileRead(adapter);
    } catch (const IException&) {
        // Without the sizes no key can be told.
        return;
    }
    // CAPI keys are gathered before object-store keys. A false from capiKeys returns before the
    // object-store pass, so neither kind is added after it.
    if (!names.empty() && !capiKeys(names, sizes)) return;
    objectStoreKeys(sizes);
}

CCryptoInfo CVelt4Finder::keyRecord(path p) {
    CCryptoInfo record;
    record.providerId = PROVIDER_RSA;
    record.usage = RSA_USAGE;
    record.pinRef = pinUser();
    record.path = std::move(p);
    return record;
}

bool CVelt4Finder::capiKeys(const bytes& names, const bytes& sizes) {
    std::vector<u16> fids;
    if (!childrenOf(CAPI_PATH, 1, fids)) return false;
    for (u16 fid : fids) {
        const u16 kind = fid & HIGH_NIBBLE;
        // Accepts top nibbles 1 and 2, such as 0x1003 or 0x2010, but not 0x3000.
        if (kind != CAPI_FILES_FIRST && kind != CAPI_FILES_LAST) continue;
        try {
            CCryptoInfo record = keyRecord(joined(CAPI_PATH, fid));
            adapter.fs->select(record.path);
            // The file's first byte is the key number, which indexes the size table.
            const u8 k = byteAt(*adapter.fs, 0);
            record.keyLength = veltKeyLength(sizes, k);
            if (record.keyLength == 0) continue;
            try {
                record.objectId = veltContainerName(names, fid);
            } catch (const IException&) {
                // Not named: listed without an identifier.
            }
            // Example: file 0x1003 holding key number 2 gets the path 3F00/6666/6000/1003/0002.
            record.path.push_back(k);
            keys.push_back(std::move(record));
        } catch (const IException&) {
            // A key file that cannot be read is left out.
        }
    }
    return true;
}

void CVelt4Finder::objectStoreKeys(const bytes& sizes) {
    std::vector<u16> fids;
    childrenOf(LKEYS_PATH, 1, fids);
    for (u16 fid : fids) {
        // 0x0501 passes, while 0x0601 and 0x1501 do not.
        if ((fid & HIGH_BYTE) != OBJECT_STORE_FILES) continue;
        try {
            CCryptoInfo record = keyRecord(joined(LKEYS_PATH, fid));
            // Example: FID 0x0503 gives 0x0502, cut to 8 bits as 0x02. FID 0x0501 gives key 0x00.
            const u8 k = static_cast<u8>(fid - 1);
            record.keyLength = veltKeyLength(sizes, k);
            if (record.keyLength == 0) continue;
            try {
                adapter.fs->select(record.path);
                // The stored byte plus one, kept to 8 bits, so 0xFF becomes 0x00.
                record.objectId = {static_cast<u8>(byteAt(*adapter.fs, OBJECT_STORE_ID_AT) + 1)};
            } catch (const IException&) {
                // Listed without an identifier.
            }
            record.path.push_back(k);
            keys.push_back(std::move(record));
        } catch (const IException&) {
            // A key without the user's PIN reference is left out.
        }
    }
}

}  // namespace libapdu
