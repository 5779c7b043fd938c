/*
 * Builds the raw command bytes the card takes to select by path and to create files, directories,
 * key files and named directories. Every CREATE FILE body starts from head, takes its security
 * attributes from attributes plus any further tags, and is then wrapped by command into the 62
 * template behind the 00 E0 header. The four create functions differ only in P1, in their
 * attribute pairs, in their extra tags and in whether 81 comes before the template length.
 */
#include "appfs/vuvizoduv_templates.h"

#include <initializer_list>

#include "libapdu.internal.h"

namespace libapdu {
namespace vuvizoduv {

namespace {

using D = IAPDUDefinitions;

constexpr u8 TAG_FCP = 0x62;
constexpr u8 TAG_LIFE_CYCLE = 0x8A;
constexpr u8 TAG_FID = 0x83;
constexpr u8 TAG_SIZE = 0x80;
constexpr u8 TAG_ATTRIBUTES = 0x86;
constexpr u8 TAG_DF_NAME = 0x84;
constexpr u8 TAG_PROPRIETARY = 0x85;
constexpr u8 TAG_KEY_DATA = 0x71;
constexpr u8 OPERATIONAL = 0x04;
constexpr u8 LONG_LENGTH = 0x81;

constexpr u8 P1_FILE = 0x01;
constexpr u8 P1_DIRECTORY = 0x38;
constexpr u8 P1_KEY_FILE = 0x08;

// The key file's proprietary parameters, fixed by the card.
const bytes KEY_FILE_PARAMETERS = {0x05, 0x0C, 0x20, 0x00, 0xA3};

// 8A 01 04, 83 02 fid, 80 02 size: how every template begins.
bytes head(u16 fid, u16 size) {
    bytes body;
    D::add_tag1(body, TAG_LIFE_CYCLE, bytes{OPERATIONAL});
    D::add_tagw(body, TAG_FID, fid);
    D::add_tagw(body, TAG_SIZE, size);
    return body;
}

// Pairs 00 c for each access condition c.
bytes attributes(std::initializer_list<u8> conditions) {
    bytes pairs;
    for (u8 c : conditions) pairs << 0x00 << c;
    return pairs;
}

// 00 E0 P1 00, Lc, then the template 62 with its length in the form the card expects.
bytes command(u8 p1, const bytes& body, bool longLength) {
    bytes fcp;
    fcp << TAG_FCP;
    // 81 announces that one length byte follows; the key file template is 36 bytes long and goes
    // without it.
    if (longLength) fcp << LONG_LENGTH;
    D::add_1(fcp, body);
    bytes out;
    out << 0x00 << 0xE0 << p1 << 0x00;
    D::add_1(out, fcp);
    return out;
}

// Identifiers that one SELECT by path can carry behind its one-byte Lc.
constexpr std::size_t MAX_PATH_IDS = 0xFF / 2;

}  // namespace

bytes selectPathCommand(const path& p) {
    // 127 identifiers take 254 bytes, the most that stays under the one-byte Lc limit of 255.
    if (p.size() > MAX_PATH_IDS) Raise(0x6B00);
    bytes ids;
    for (u16 fid : p) D::add_w(ids, fid);
    bytes command;
    command << 0x80 << 0xA4 << 0x08 << 0x0C;
    D::add_1(command, ids);
    command << 0x00;
    return command;
}

bytes createFileCommand(u16 fid, const CFileInfo& info, const bytes& name) {
    const u8 r = info.readAccess;
    const u8 w = info.writeAccess;
    bytes body = head(fid, info.size);
    D::add_tag1(body, TAG_ATTRIBUTES, attributes({r, w, w, w}));
    if (!name.empty()) D::add_tag1(body, TAG_DF_NAME, name);
    // Example with an empty name: 11 head bytes plus 86 08 and four pairs make a 21-byte body, so
    // the template is 62 81 15 followed by the body, 24 bytes, sent with Lc 18.
    return command(P1_FILE, body, true);
}

bytes createDirectoryCommand(u16 fid, const CFileInfo& info) {
    const u8 w = info.writeAccess;
    bytes body = head(fid, 0);
    D::add_tag1(body, TAG_ATTRIBUTES, attributes({w, w, w, w, w, w}));
    return command(P1_DIRECTORY, body, true);
}

bytes createKeyFileCommand(u16 fid, u16 size, u8 userPin) {
    const u8 u = userPin;
    bytes body = head(fid, size);
    D::add_tag1(body, TAG_ATTRIBUTES, attributes({0x00, 0xFF, 0xFF, u, u, 0x00, u}));
    D::add_tag1(body, TAG_PROPRIETARY, KEY_FILE_PARAMETERS);
    D::add_tag1(body, TAG_KEY_DATA, bytes());
    return command(P1_KEY_FILE, body, false);
}

bytes createNamedDirectoryCommand(u8 nn, const bytes& dfName, const CFileInfo& info) {
    const u8 r = info.readAccess;
    const u8 w = info.writeAccess;
    // The u8 widens, so the identifier is 00nn; here the DF name comes before the attributes,
    // unlike in the file template.
    bytes body = head(nn, 0);
    D::add_tag1(body, TAG_DF_NAME, dfName);
    D::add_tag1(body, TAG_ATTRIBUTES, attributes({w, w, w, w, r, 0xFF}));
    return command(P1_DIRECTORY, body, true);
}

}  // namespace vuvizoduv
}  // namespace libapdu
