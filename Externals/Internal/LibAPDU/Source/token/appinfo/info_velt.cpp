/*
 * Answers the Velt information questions over two channels. Card commands go through getData,
 * which strips the status word. The reader's control channel goes through control, which needs the
 * applet's sender and gets an exact output length back. The FIPS answer is cached in m_fipsState.
 * color asks isFips first because the mode picks both the card-info file and the colour's offset
 * in it. Memory items are read only after the application directory is selected.
 */
#include "appinfo/info_velt.h"

#include "answer_data.h"
#include "appfs/fs_common.h"

namespace libapdu {

namespace {

const path FIPS_UTF_NAMEINFO_PATH = {0x3F00, 0x6666, 0x5000, 0x0002};
const path NORMAL_CARDINFO_PATH = {0x3F00, 0x6666, 0x1000, 0x0006};
const path FIPS_CARDINFO_PATH = {0x3F00, 0x6666, 0x5000, 0x000A};
const u16 NORMAL_COLOR_OFFSET = 0;
const u16 FIPS_COLOR_OFFSET = 2;

const u8 ITEM_ID = 0x81;
const u8 ITEM_VERSION = 0x82;
const u8 ITEM_TOTAL_MEMORY = 0x89;
const u8 ITEM_FREE_MEMORY = 0x8A;
const std::size_t ID_ANSWER = 16;
const std::size_t ID_FIRST = 10;
const std::size_t ID_LENGTH = 6;

const unsigned long long RANDOM_PIECE = 240;

const u16 FIPS_UNKNOWN = 0x10;
const u16 FIPS_YES = 0xFF;
const u16 FIPS_NO = 0x00;

const u32 READER_CONTROL_CODE = 0x9C41264C;
const bytes BASIC_INFO_COMMAND = {0x02, 0x00, 0x00, 0x00};
const std::size_t BASIC_INFO_LENGTH = 8;
// The configuration block is read in two steps: its length, then the block; each command
// ends with the output length asked for, little-endian.
const bytes CONFIG_COMMAND = {0x01, 0x00, 0x00, 0x00, 0xC0, 0xAA, 0x00, 0x00};
// Step 00 asks for three bytes, a big-endian length and a zero; step 01 then asks for the block
// plus its closing zero.
const u8 CONFIG_LENGTH_STEP = 0x00;
const u8 CONFIG_BLOCK_STEP = 0x01;
const std::size_t CONFIG_LENGTH_OUTPUT = 3;

// Appends the step, a zero byte and the output length low byte first: step 01 with an output of
// 257 ends the command 01 00 01 01.
bytes configCommand(u8 step, std::size_t outputLength) {
    bytes command = CONFIG_COMMAND;
    command << step << 0x00 << static_cast<u8>(outputLength & 0xFF)
            << static_cast<u8>((outputLength >> 8) & 0xFF);
    return command;
}

}  // namespace

CInfoVelt::CInfoVelt(IApplet* applet) : CInfoCommon(applet), m_fipsState(FIPS_UNKNOWN) {}

bytes CInfoVelt::getData(u8 item) {
    bytes command;
    command << 0x00 << 0xCA << 0x01 << item << 0x00;
    bytes answer(258, 0);
    send(command, answer);
    checkSW(answer);
    return answerData(answer);
}

bytes CInfoVelt::rnd(unsigned long long n) { return randomInPieces(0x00, 0x84, n, RANDOM_PIECE); }

// Only the selection is tried, and its success means FIPS. An error that lastingNoFips does not
// accept is rethrown with the state still unknown, so the next call asks the card again.
bool CInfoVelt::isFips() {
    if (m_fipsState == FIPS_UNKNOWN) {
        try {
            applet()->facetsFs()->select(FIPS_UTF_NAMEINFO_PATH);
            m_fipsState = FIPS_YES;
        } catch (const IException& e) {
            // A failure of the moment tells nothing: the caller's step fails with it, and the
            // mode is asked again next time.
            if (!lastingNoFips(e)) throw;
            m_fipsState = FIPS_NO;
        }
    }
    return m_fipsState == FIPS_YES;
}

bytes CInfoVelt::version(u8) {
    const bytes data = getData(ITEM_VERSION);
    // Fewer than two data bytes cannot hold the version.
    if (data.size() < 2) Raise(0x6281);
    return bytes(data.begin(), data.begin() + 2);
}

bytes CInfoVelt::id(u8 n) {
    if (n == 1) return halvikID();
    const bytes data = getData(ITEM_ID);
    // The serial number is data bytes 10 to 15, so the answer needs at least 16.
    if (data.size() < ID_ANSWER) Raise(0x6281);
    return bytes(data.begin() + ID_FIRST, data.begin() + ID_FIRST + ID_LENGTH);
}

u8 CInfoVelt::color() {
    // This call sits outside the try, so a passing failure of the FIPS check propagates instead of
    // turning into 0xFF.
    const bool fips = isFips();
    try {
        IAppFS* fs = applet()->facetsFs();
        fs->select(fips ? FIPS_CARDINFO_PATH : NORMAL_CARDINFO_PATH);
        bytes colour(1, 0);
        fs->read(colour, fips ? FIPS_COLOR_OFFSET : NORMAL_COLOR_OFFSET);
        return colour[0];
    } catch (const IException&) {
        return 0xFF;
    }
}

bytes CInfoVelt::applicationData(u8 item) {
    // Selects the application directory first, so the memory items are asked of that directory.
    applet()->facetsFs()->select(path());
    return getData(item);
}

u32 CInfoVelt::memoryFree() {
    const bytes data = applicationData(ITEM_FREE_MEMORY);
    // Exactly two data bytes, big-endian: 01 F4 gives 500.
    if (data.size() != 2) Raise(0x6281);
    return static_cast<u32>(data[0] << 8 | data[1]);
}

u32 CInfoVelt::memoryTotal() {
    const bytes data = applicationData(ITEM_TOTAL_MEMORY);
    if (data.size() < 4) Raise(0x6281);
    // Only bytes 2 and 3 count, big-endian, in kilobytes: 00 00 01 00 gives 256 times 1024, that
    // is 262144.
    return static_cast<u32>(data[2] << 8 | data[3]) * 1024u;
}

bytes CInfoVelt::control(const bytes& command, std::size_t length) {
    ISender* sender = applet()->sender();
    // Without a sender there is no control channel, so 0xFACE is raised before anything is sent.
    if (!sender) Raise(0xFACE);
    bytes out(length, 0);
    sender->control(READER_CONTROL_CODE, command, out);
    if (out.size() != length) Raise(0x6281);
    return out;
}

bytes CInfoVelt::readBasicInfo() { return control(BASIC_INFO_COMMAND, BASIC_INFO_LENGTH); }

bytes CInfoVelt::halvikID() {
    try {
        const bytes block = readBasicInfo();
        // Takes the last four bytes in reverse: a block b0 to b7 gives b7 b6 b5 b4.
        return bytes(block.rbegin(), block.rbegin() + 4);
    } catch (...) {
        Raise(0xFACE);
    }
}

bytes CInfoVelt::readCfg() {
    const bytes head =
        control(configCommand(CONFIG_LENGTH_STEP, CONFIG_LENGTH_OUTPUT), CONFIG_LENGTH_OUTPUT);
    // The third byte of the head must be zero, and the first two give the block length big-endian:
    // 01 00 means 256 bytes.
    if (head[2] != 0x00) Raise(0x6281);
    const std::size_t length = static_cast<std::size_t>(head[0] << 8 | head[1]);
    // The block and its closing zero must fit the two-byte length the command asks for.
    if (length + 1 > 0xFFFF) Raise(0x6281);
    // For a length of 256 this step asks for 257 bytes. The last of them must be the closing zero,
    // which is dropped, leaving 256.
    bytes block = control(configCommand(CONFIG_BLOCK_STEP, length + 1), length + 1);
    if (block.back() != 0x00) Raise(0x6281);
    block.pop_back();
    return block;
}

}  // namespace libapdu
