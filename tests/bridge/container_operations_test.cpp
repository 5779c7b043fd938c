// Key containers, container files, the serial number and the user PIN, driven through the
// token module over in-memory facets.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "bridge_raised.h"
#include "memory_token.h"
#include "support/hex.h"
#include "support/raised.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::ERROR_NAME_OUT_OF_RANGE;
using BRNC::APDUSupport::ERROR_UNKNOWN_HANDLE;
using bridge_testing::bridgeRaised;
using bridge_testing::MemoryToken;
using libapdu::bytes;
using libapdu::operator<<;
using libapdu::path;
using namespace testing_support;

// Handle under which the memory token is registered; every module call in these tests names the
// token by it, and KEY + 1 serves as a handle nothing was registered under.
const long long KEY = 0x7F001000;
// Containers are subdirectories of this path, so container 1A is expected at E00E 0B00 001A.
const path ROOT = {0xE00E, 0x0B00};

// Takes base by value, so ROOT is never changed; under(ROOT, {0x0C0D, 0xF001}) yields E00E 0B00
// 0C0D F001.
path under(path base, std::initializer_list<libapdu::u16> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Each test gets a fresh module and a fresh in-memory token, so no container, call log or armed
// failure carries over between tests.
class ContainerTest : public ::testing::Test {
protected:
    // The token is handed to the module through sh_ptr, while token stays a plain pointer for
    // reaching its facets; destroyed is passed by address so the destruction test can see the
    // token's end.
    void SetUp() override {
        token = new MemoryToken(&destroyed);
        module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(token));
    }

    testing_support::MemoryFS& fs() { return token->memoryFs(); }
    testing_support::MemoryPin& pin() { return token->memoryPin(); }

    // A token whose container 0x0C0D exists and is open, with a clean call log.
    void openContainer() {
        // Opens with create flag 0, so the directory must exist first; clearing both call logs
        // afterwards leaves only the calls of the step under test for the expectations.
        fs().makeDir(under(ROOT, {0x0C0D}));
        module.OpenDir(KEY, "C0D", 0);
        fs().clearCalls();
        pin().clearCalls();
    }

    // Whether an operation that needs an open container finds one.
    bool containerOpen() {
        // F001 serves as the probe: ERROR_UNKNOWN_HANDLE means the module found no open container,
        // while a card error or a success means it got past that check.
        try {
            module.GetFileSize(KEY, 0xF001);
        } catch (const libapdu::IException&) {
            // A card error means the module went as far as the card.
        } catch (const CAException& e) {
            // Any other bridge error also counts as an open container; only the unknown-handle
            // code counts as closed.
            return e.m_code != ERROR_UNKNOWN_HANDLE;
        }
        return true;
    }

    CAPDUTokenModule module;
    MemoryToken* token = nullptr;
    bool destroyed = false;
};

// --- container names

// What the C library's "%x" makes of a name: the container it names, or the refusal of a
// value that is 0 or does not fit a file identifier.
long long scannedContainer(const std::string& name) {
    // Reference model for the module's name parsing: "1Azz" scans to 0x1A and stops at the z,
    // "10000" scans to 0x10000 and is refused as above 0xFFFF, and "0" or "zz" is refused as zero
    // or unscanned.
    unsigned value = 0;
    if (std::sscanf(name.c_str(), "%x", &value) != 1) return ERROR_NAME_OUT_OF_RANGE;
    if (value == 0 || value > 0xFFFF) return ERROR_NAME_OUT_OF_RANGE;
    return value;
}

// bridgeRaised yields -1 when the call raised nothing, so the result is either the container
// ConvertDir returned or the bridge error it raised, which is what makes it comparable with
// scannedContainer.
long long convertedContainer(CAPDUTokenModule& module, const std::string& text) {
    std::string name = text;
    long long outcome = 0;
    const long long error = bridgeRaised([&] { outcome = module.ConvertDir(name); });
    return error == -1 ? outcome : error;
}

TEST_F(ContainerTest, ContainerNamesAreReadAsTheCFormatPercentXReadsThem) {
    // The names probe leading whitespace, 0x prefixes, signs, trailing junk, values past 16 bits,
    // empty and blank text, and non-ASCII bytes.
    const char* const names[] = {
        "1A", "1a", "0x1a", "0X1A", " 1a", "\t\n\v\f\r 1a", "1Azz", "001A", "ffff",
        "0xFFFF", "0x0001", "1 2", "1-2", "+1a", "+0x1a", " +1a", "-1", "-0", "-ffff", "- 1",
        "+-1", "++1", "10000", "0x10000", "FFFFFFFF", "0", "0000", "+0", "", "   ", "zz", "0x",
        "0xg", "x1", "\xd0\x96", "1\xd0\x96", "\xd0\x96" "1",
    };
    // Each name must produce the same container or the same refusal as the sscanf model.
    for (const char* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        EXPECT_EQ(convertedContainer(module, name), scannedContainer(name));
    }
}

TEST_F(ContainerTest, NamesBeyondAnyUnsignedValueAreOutOfRange) {
    // Where "%x" itself has no defined result, the value is read as the largest there is.
    for (const char* name : {"100000001", "123456789abcdef0123", "-100000000000000001"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(convertedContainer(module, name), ERROR_NAME_OUT_OF_RANGE);
    }
}

TEST_F(ContainerTest, RefusedNamesTouchNothingOnTheToken) {
    // Even with create flag 1, a refused name must not reach the file system, so not even the
    // container root gets made.
    for (const char* name : {"10000", "FFFFFFFF", "0", "xyz"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bridgeRaised([&] { module.OpenDir(KEY, name, 1); }), ERROR_NAME_OUT_OF_RANGE);
        EXPECT_TRUE(fs().calls().empty());
        EXPECT_FALSE(fs().exists(ROOT));
    }
}

// --- opening and closing

TEST_F(ContainerTest, OpeningAMissingContainerWithoutCreateClosesTheOneOpenBefore) {
    // With 0C0D open, asking for 1A without create raises file not found (6A82), creates nothing,
    // and leaves no container open rather than keeping 0C0D.
    openContainer();
    EXPECT_EQ(raised([&] { module.OpenDir(KEY, "1A", 0); }), 0x6A82);
    EXPECT_FALSE(fs().exists(under(ROOT, {0x001A})));
    EXPECT_FALSE(containerOpen());
}

TEST_F(ContainerTest, OpeningWithCreateMakesEveryMissingDirectoryFree) {
    // Starting from an empty file system, every directory on the way to 001A is created with size
    // 0 and both access conditions 0.
    module.OpenDir(KEY, "0x1a", 1);
    for (const path& p : {path{0xE00E}, ROOT, under(ROOT, {0x001A})}) {
        SCOPED_TRACE(testing_support::fidsText(p));
        const libapdu::CFileInfo info = fs().infoOf(p);
        EXPECT_EQ(info.type, 2);
        EXPECT_EQ(info.size, 0);
        EXPECT_EQ(info.readAccess, 0);
        EXPECT_EQ(info.writeAccess, 0);
    }
    // Files now go into container 001A.
    bytes data = hex("01");
    // The stored file landing under 001A shows the created container became the open one.
    module.StoreFile(KEY, 0xF007, data, 0);
    EXPECT_TRUE(fs().exists(under(ROOT, {0x001A, 0xF007})));
}

TEST_F(ContainerTest, NamesThatReadAlikeOpenTheSameContainer) {
    module.OpenDir(KEY, "1a", 1);
    // Each of these scans to 0x1A, so reopening must only select the existing directory; the
    // single child at the end shows no second container was made.
    for (const char* name : {" 1a", "1Azz", "0x001A"}) {
        SCOPED_TRACE(name);
        fs().clearCalls();
        module.OpenDir(KEY, name, 1);
        EXPECT_EQ(fs().calls(), std::vector<std::string>{"select E00E 0B00 001A"});
    }
    EXPECT_EQ(fs().children(ROOT, 2), std::vector<libapdu::u16>{0x001A});
}

TEST_F(ContainerTest, AFailedOpenLeavesNoContainerOpen) {
    openContainer();
    // Arms the first file-system call of the reopen to fail with 6F00; the error must surface and
    // leave no container open, not even the one open before.
    fs().failCall(1, 0x6F00);
    EXPECT_EQ(raised([&] { module.OpenDir(KEY, "C0D", 1); }), 0x6F00);
    EXPECT_FALSE(containerOpen());
}

TEST_F(ContainerTest, ClosingWithRemoveDeletesTheContainer) {
    openContainer();
    // Removal deletes only the container directory; the root stays, and a second close finds no
    // open container.
    module.CloseDir(KEY, 1);
    EXPECT_FALSE(fs().exists(under(ROOT, {0x0C0D})));
    EXPECT_TRUE(fs().exists(ROOT));
    EXPECT_FALSE(containerOpen());
    EXPECT_EQ(bridgeRaised([&] { module.CloseDir(KEY, 0); }), ERROR_UNKNOWN_HANDLE);
}

TEST_F(ContainerTest, ClosingWithoutRemoveKeepsTheContainerAndTouchesNothing) {
    openContainer();
    // Closing without removal makes no file-system call and keeps the directory.
    module.CloseDir(KEY, 0);
    EXPECT_TRUE(fs().calls().empty());
    EXPECT_TRUE(fs().exists(under(ROOT, {0x0C0D})));
    EXPECT_EQ(bridgeRaised([&] { module.CloseDir(KEY, 0); }), ERROR_UNKNOWN_HANDLE);
}

TEST_F(ContainerTest, AFailedRemoveKeepsTheContainerOpen) {
    openContainer();
    // Arms the second file-system call of the close to fail; the container must then stay open so
    // the close can be retried.
    fs().failCall(2, 0x6900);
    EXPECT_EQ(raised([&] { module.CloseDir(KEY, 1); }), 0x6900);
    EXPECT_TRUE(containerOpen());
}

// --- operations that need an open container

TEST_F(ContainerTest, FileOperationsNeedAnOpenContainer) {
    bytes data = hex("01 02");
    bytes buffer(4, 0);
    // All five need an open container and must be refused with ERROR_UNKNOWN_HANDLE before any
    // file-system call, CloseDir included.
    const std::function<void()> calls[] = {
        [&] { module.StoreFile(KEY, 0xF001, data, 0); },
        [&] { module.ReadFile(KEY, 0xF001, 0, buffer); },
        [&] { module.GetFileSize(KEY, 0xF001); },
        [&] { module.DeleteFile(KEY, 0xF001); },
        [&] { module.CloseDir(KEY, 1); },
    };
    for (const auto& call : calls) EXPECT_EQ(bridgeRaised(call), ERROR_UNKNOWN_HANDLE);
    EXPECT_TRUE(fs().calls().empty());
}

// An identifier wider than 16 bits would otherwise name the file of its low bits: 0x1F001 is
// no F001.
TEST_F(ContainerTest, FileIdentifiersBeyondSixteenBitsNameNoFile) {
    openContainer();
    const bytes original = hex("0A 0B 0C 0D");
    // File 0000 exists too, so an identifier such as 0x10000 whose low 16 bits are 0000 would
    // reach a real file if the module truncated it.
    fs().makeFile(under(ROOT, {0x0C0D, 0xF001}), original, 0, 0);
    fs().makeFile(under(ROOT, {0x0C0D, 0x0000}), original, 0, 0);
    fs().clearCalls();
    // Covers values past 16 bits and negative ones: -1 has low bits FFFF and 0x8000F001 has low
    // bits F001.
    for (int file : {0x1F001, 0x7FFFF001, static_cast<int>(0x8000F001u), 0x10000, -1,
                     static_cast<int>(0x80000000u)}) {
        SCOPED_TRACE(file);
        bytes data = hex("01 02");
        bytes buffer(4, 0);
        const std::function<void()> calls[] = {
            [&] { module.StoreFile(KEY, file, data, 0); },
            [&] { module.ReadFile(KEY, file, 0, buffer); },
            [&] { module.GetFileSize(KEY, file); },
            [&] { module.DeleteFile(KEY, file); },
        };
        // Every operation must answer file not found without issuing a single file-system call,
        // and the later read and size check show both files untouched.
        for (const auto& call : calls) EXPECT_EQ(raised(call), 0x6A82);
    }
    EXPECT_TRUE(fs().calls().empty());
    bytes back(4, 0);
    module.ReadFile(KEY, 0xF001, 0, back);
    EXPECT_EQ(back, original);
    EXPECT_EQ(module.GetFileSize(KEY, 0x0000), 4);
}

TEST_F(ContainerTest, EveryOperationRefusesAnUnknownHandle) {
    // Nothing is registered under KEY + 1, so each of the eleven operations below must refuse it.
    const long long unknown = KEY + 1;
    bytes data = hex("01");
    const std::function<void()> calls[] = {
        [&] { module.OpenDir(unknown, "1", 1); },
        [&] { module.CloseDir(unknown, 1); },
        [&] { module.GetDirList(unknown); },
        [&] { module.StoreFile(unknown, 0xF001, data, 0); },
        [&] { module.ReadFile(unknown, 0xF001, 0, data); },
        [&] { module.GetFileSize(unknown, 0xF001); },
        [&] { module.DeleteFile(unknown, 0xF001); },
        [&] { module.GetSmartcardID(unknown); },
        [&] { module.LoginTo(unknown, L"1234"); },
        [&] { module.LogoutFrom(unknown); },
        [&] { module.ChangePin(unknown, L"1234", L"5678"); },
    };
    for (const auto& call : calls) EXPECT_EQ(bridgeRaised(call), ERROR_UNKNOWN_HANDLE);
}

// --- storing files

struct CreationCase {
    // One creation case: the file identifier, how many bytes are stored, and the size and read
    // access the new file must get.
    int file;
    std::size_t length;
    libapdu::u16 size;
    libapdu::u8 readAccess;
};

// The created size is the larger of the stored length and the file's table size: F001 with 10
// bytes gets 64 and with 100 gets 100, F003 gets 2048 unless given 3000.
TEST_F(ContainerTest, StoringAMissingContainerFileCreatesItBySizeAndAccessTable) {
    // The user PIN is 3F00 0002: reference 02.
    const CreationCase cases[] = {
        {0xF001, 10, 64, 0x02},   {0xF001, 100, 100, 0x02}, {0xF002, 10, 80, 0x02},
        {0xF003, 10, 2048, 0x00}, {0xF003, 3000, 3000, 0x00}, {0xF004, 64, 64, 0x02},
        {0xF005, 81, 81, 0x02},   {0xF006, 0, 96, 0x00},    {0xF007, 3, 8, 0x00},
    };
    for (const CreationCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.file) + " with " + std::to_string(c.length) + " bytes");
        // Each case opens 0C0D afresh and closes it with removal at the end, so every store meets
        // a missing file.
        openContainer();
        const path file = under(ROOT, {0x0C0D, static_cast<libapdu::u16>(c.file)});
        bytes data = repeat(0xA5, c.length);
        module.StoreFile(KEY, c.file, data, 0);

        const libapdu::CFileInfo info = fs().infoOf(file);
        EXPECT_EQ(info.type, 1);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.readAccess, c.readAccess);
        // Write access is always the user PIN's reference 02, while read access is 02 or 00
        // depending on the file.
        EXPECT_EQ(info.writeAccess, 0x02);
        bytes expected = data;
        // The new file holds the data followed by zeros up to its created size.
        expected.resize(c.size, 0);
        EXPECT_EQ(toHex(fs().content(file)), toHex(expected));
        module.CloseDir(KEY, 1);
    }
}

TEST_F(ContainerTest, StoringCreatesTheFileInTheContainerAndWritesFromOffsetZero) {
    openContainer();
    // Moving the user PIN to 3F00 0011 shows the write access follows that path: the create
    // carries write=11.
    pin().setUserPath({0x3F00, 0x0011});
    bytes data = repeat(0x5A, 10);
    module.StoreFile(KEY, 0xF003, data, 1);
    std::string written;
    for (int i = 0; i < 10; ++i) written += "5A";
    // Expected order: a failing select of the file, two selects of the container, the create, a
    // select of the new file, then the write at offset 0 although the call passed 1.
    const std::vector<std::string> expected = {
        "select E00E 0B00 0C0D F003",
        "select E00E 0B00 0C0D",
        "select E00E 0B00 0C0D",
        "create F003 type=1 size=2048 read=00 write=11",
        "select E00E 0B00 0C0D F003",
        "write offset=0 data=" + written,
    };
    EXPECT_EQ(fs().calls(), expected);
}

TEST_F(ContainerTest, StoringAContainerFileRecreatesAContainerDeletedMeanwhile) {
    openContainer();
    // Deletes the open container behind the module's back; the store must rebuild it as a
    // directory before creating F006 at its table size of 96.
    fs().select(under(ROOT, {0x0C0D}));
    fs().remove();
    bytes data = hex("01 02 03");
    module.StoreFile(KEY, 0xF006, data, 0);
    EXPECT_EQ(fs().infoOf(under(ROOT, {0x0C0D})).type, 2);
    EXPECT_EQ(fs().infoOf(under(ROOT, {0x0C0D, 0xF006})).size, 96);
}

TEST_F(ContainerTest, StoringAnUnknownMissingFileCreatesNothing) {
    openContainer();
    bytes data = hex("01");
    // F010 is not in the creation table, so the missing file is reported as not found and nothing
    // is created.
    EXPECT_EQ(raised([&] { module.StoreFile(KEY, 0xF010, data, 0); }), 0x6A82);
    EXPECT_TRUE(fs().children(under(ROOT, {0x0C0D}), 1).empty());
    // Only the low 16 bits name the file, but the whole int is matched against the table.
    EXPECT_EQ(raised([&] { module.StoreFile(KEY, 0x1F001, data, 0); }), 0x6A82);
    EXPECT_TRUE(fs().children(under(ROOT, {0x0C0D}), 1).empty());
}

// An existing 20-byte file takes the 5 new bytes at its start and keeps its last 15 bytes and its
// size.
TEST_F(ContainerTest, StoringOverAnExistingFileWritesFromTheStartWithoutResizing) {
    fs().makeFile(under(ROOT, {0x0C0D, 0xF002}), repeat(0x11, 20), 2, 2);
    openContainer();
    bytes data = repeat(0x22, 5);
    module.StoreFile(KEY, 0xF002, data, 0);
    bytes expected = repeat(0x22, 5);
    expected << repeat(0x11, 15);
    EXPECT_EQ(toHex(fs().content(under(ROOT, {0x0C0D, 0xF002}))), toHex(expected));
}

TEST_F(ContainerTest, StoringMoreThanAnExistingFileHoldsWritesNothing) {
    const bytes kept = repeat(0x11, 20);
    fs().makeFile(under(ROOT, {0x0C0D, 0xF002}), kept, 2, 2);
    openContainer();
    // 21 bytes exceed the 20 the file holds, so the store raises 6A84 before any write call.
    bytes data = repeat(0x22, 21);
    EXPECT_EQ(raised([&] { module.StoreFile(KEY, 0xF002, data, 0); }), 0x6A84);
    EXPECT_EQ(toHex(fs().content(under(ROOT, {0x0C0D, 0xF002}))), toHex(kept));
    for (const std::string& call : fs().calls()) EXPECT_EQ(call.find("write"), std::string::npos);
}

// A failure that is no card error, such as a transport that broke down.
const int FOREIGN_FAILURE = -2;

// The card error a call raised, or FOREIGN_FAILURE; a call that raised nothing fails the test.
template <typename Call>
int failedStore(Call&& call) {
    // Tells card errors apart from any other failure, so the cases can tell a broken transport
    // from a refusal by the card.
    try {
        call();
    } catch (const libapdu::IException& e) {
        return e.code();
    } catch (const std::runtime_error&) {
        return FOREIGN_FAILURE;
    }
    // NO_ERROR is returned only after the test has already been failed.
    ADD_FAILURE() << "the store raised nothing";
    return NO_ERROR;
}

// How a store of F003, new in container 0C0D, fails: which of its file-system calls raise
// (1 select F003, 2 and 3 select 0C0D, 4 create, 5 select F003, 6 write, then the taking back:
// 7 select F003, 8 remove), and what the store must leave.
struct NewFileFailure {
    // Fields: a label, the failure to arm on the token, the code the store must raise, whether
    // F003 must still exist afterwards, and whether a remove must have been attempted.
    const char* name;
    std::function<void(testing_support::MemoryFS&, const path&)> arm;
    int raisedCode;
    bool fileLeft;
    bool removeTried;
};

TEST_F(ContainerTest, AFailedStoreOfANewFileTakesBackOnlyTheFileItMade) {
    // A failure after creation must lead to removing the new file, and when that removal also
    // fails the first error is the one reported.
    const NewFileFailure cases[] = {
        {"the write fails",
         [](testing_support::MemoryFS& fs, const path&) { fs.failCall(6, 0x6400); }, 0x6400,
         false, true},
        {"selecting the new file fails",
         [](testing_support::MemoryFS& fs, const path&) { fs.failCall(5, 0x6F00); }, 0x6F00,
         false, true},
        {"taking it back fails too: the write's error stands",
         [](testing_support::MemoryFS& fs, const path&) {
             fs.failCall(6, 0x6400);
             fs.failCall(8, 0x6900);
         },
         0x6400, true, true},
        {"a create that raised although it made the file (its answer lost): the card is asked",
         [](testing_support::MemoryFS& fs, const path& file) {
             fs.failCallWith(4, [&fs, file] {
                 fs.makeFile(file, bytes(2048, 0), 0, 2);
                 libapdu::Raise(0x6F00);
             });
         },
         0x6F00, false, true},
        {"a create that broke down after making the file",
         [](testing_support::MemoryFS& fs, const path& file) {
             fs.failCallWith(4, [&fs, file] {
                 fs.makeFile(file, bytes(2048, 0), 0, 2);
                 throw std::runtime_error("transport");
             });
         },
         FOREIGN_FAILURE, false, true},
        {"a create that the card refused as the name is taken leaves what is there",
         [](testing_support::MemoryFS& fs, const path& file) {
             fs.failCallWith(4, [&fs, file] {
                 fs.makeFile(file, bytes(2048, 0), 0, 2);
                 libapdu::Raise(0x6A89);
             });
         },
         0x6A89, true, false},
        {"the write fails with no card error",
         [](testing_support::MemoryFS& fs, const path&) {
             fs.failCallWith(6, [] { throw std::runtime_error("transport"); });
         },
         FOREIGN_FAILURE, false, true},
    };
    const path file = under(ROOT, {0x0C0D, 0xF003});
    for (const NewFileFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh token, so that no failure armed for one case is left for the next.
        token = new MemoryToken();
        module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(token));
        openContainer();
        c.arm(fs(), file);
        bytes data = repeat(0x5A, 10);
        EXPECT_EQ(failedStore([&] { module.StoreFile(KEY, 0xF003, data, 0); }), c.raisedCode);
        EXPECT_EQ(fs().exists(file), c.fileLeft);
        const auto& calls = fs().calls();
        // Only the presence of a remove call is checked, not its outcome.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "remove") != calls.end(), c.removeTried);
    }
}

TEST_F(ContainerTest, AFailedStoreOverAnExistingFileNeverRemovesIt) {
    fs().makeFile(under(ROOT, {0x0C0D, 0xF002}), repeat(0x11, 20), 2, 2);
    openContainer();
    // The fourth call of a store over an existing file fails; the store must surface 6400, leave
    // the content as it was, and never remove a file it did not create.
    fs().failCall(4, 0x6400);
    bytes data = repeat(0x22, 5);
    EXPECT_EQ(raised([&] { module.StoreFile(KEY, 0xF002, data, 0); }), 0x6400);
    EXPECT_EQ(toHex(fs().content(under(ROOT, {0x0C0D, 0xF002}))), toHex(repeat(0x11, 20)));
    for (const std::string& call : fs().calls()) EXPECT_NE(call, "remove");
}

TEST_F(ContainerTest, StoringMoreThanAnyFileCanHoldCreatesNothing) {
    openContainer();
    // 0x10000 bytes cannot fit a 16-bit file size, so the store raises 6A84 and creates nothing.
    bytes data = repeat(0x22, 0x10000);
    EXPECT_EQ(raised([&] { module.StoreFile(KEY, 0xF003, data, 0); }), 0x6A84);
    EXPECT_TRUE(fs().children(under(ROOT, {0x0C0D}), 1).empty());
}

TEST_F(ContainerTest, NoRoomForANewFileIsReportedAndLeavesTheContainer) {
    openContainer();
    // A limit of 100 is far below the 2048 that F003 needs; the refusal must leave 0C0D in place
    // and still open.
    fs().setSpaceLimit(100);
    bytes data = repeat(0x22, 10);
    EXPECT_EQ(raised([&] { module.StoreFile(KEY, 0xF003, data, 0); }), 0x6A84);
    EXPECT_TRUE(fs().exists(under(ROOT, {0x0C0D})));
    EXPECT_TRUE(containerOpen());
}

// --- reading, sizing, deleting

TEST_F(ContainerTest, ReadingFillsTheCallersBufferFromTheStartOfTheFile) {
    bytes content;
    for (int i = 0; i < 100; ++i) content.push_back(static_cast<libapdu::u8>(i));
    fs().makeFile(under(ROOT, {0x0C0D, 0xF001}), content, 2, 2);
    openContainer();
    bytes buffer(10, 0xEE);
    // The offset 12345 has no effect: the read fills the 10-byte buffer from the file's first
    // byte, so the buffer's size sets how much is read.
    module.ReadFile(KEY, 0xF001, 12345, buffer);
    EXPECT_EQ(toHex(buffer), toHex(bytes(content.begin(), content.begin() + 10)));
}

TEST_F(ContainerTest, SizeAndDeleteWorkOnTheFileOfTheOpenContainer) {
    fs().makeFile(under(ROOT, {0x0C0D, 0xF006}), repeat(0x33, 96));
    openContainer();
    // After DeleteFile, sizing, reading and deleting again all answer file not found.
    EXPECT_EQ(module.GetFileSize(KEY, 0xF006), 96);
    module.DeleteFile(KEY, 0xF006);
    EXPECT_FALSE(fs().exists(under(ROOT, {0x0C0D, 0xF006})));
    EXPECT_EQ(raised([&] { module.GetFileSize(KEY, 0xF006); }), 0x6A82);
    bytes buffer(1, 0);
    EXPECT_EQ(raised([&] { module.ReadFile(KEY, 0xF006, 0, buffer); }), 0x6A82);
    EXPECT_EQ(raised([&] { module.DeleteFile(KEY, 0xF006); }), 0x6A82);
}

// --- texts

struct ListCase {
    // Container identifiers to create under the root, and the list text the module must return for
    // them.
    std::vector<libapdu::u16> containers;
    std::wstring text;
};

TEST_F(ContainerTest, ContainerListIsLowerCaseHexSeparatedByBackslashes) {
    const ListCase cases[] = {
        {{}, L""},
        {{0x0001}, L"1"},
        {{0x0001, 0x00AB}, L"1\\ab"},
        {{0xFFFF, 0x0C0D, 0x0010}, L"ffff\\c0d\\10"},
    };
    // A fresh token per case, so containers from the previous case are not listed.
    for (const ListCase& c : cases) {
        MemoryToken* fresh = new MemoryToken();
        module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(fresh));
        fresh->memoryFs().makeDir(ROOT);
        for (libapdu::u16 id : c.containers) fresh->memoryFs().makeDir(under(ROOT, {id}));
        // Files beside the containers are no containers.
        fresh->memoryFs().makeFile(under(ROOT, {0x5555}), hex("00"));
        // Identifiers appear in lower-case hex without leading zeros, joined by backslashes with
        // none at the end; no containers gives an empty text.
        EXPECT_EQ(module.GetDirList(KEY), c.text);
    }
}

TEST_F(ContainerTest, ContainerListOfATokenWithoutContainerRootIsFileNotFound) {
    // The fixture's token has no container root, and listing reports file not found.
    EXPECT_EQ(raised([&] { module.GetDirList(KEY); }), 0x6A82);
}

struct SerialCase {
    const char* id;
    std::wstring text;
};

TEST_F(ContainerTest, SerialIsEveryIdentifierByteInHexEachFollowedByABackslash) {
    const SerialCase cases[] = {
        {"00 1F A0", L"0\\1f\\a0\\"},
        {"", L""},
        {"FF", L"ff\\"},
        {"01 02 03 04 05 06 07 08", L"1\\2\\3\\4\\5\\6\\7\\8\\"},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.id);
        token->memoryInfo().setId(2, hex(c.id));
        EXPECT_EQ(module.GetSmartcardID(KEY), c.text);
    }
}

// --- the user PIN

struct PinCase {
    std::wstring text;
    libapdu::u8 encoding;
    const char* sent;
};

TEST_F(ContainerTest, LoginSendsThePinUpToItsFirstNulInThePinEncoding) {
    const PinCase cases[] = {
        {L"1234", 3, "31323334"},
        {std::wstring(L"12\0" L"34", 5), 3, "3132"},
        {std::wstring(L"\0" L"1", 2), 3, ""},
        {L"\u00E9\u0416", 3, "C3A9D096"},
    };
    // The PIN text stops at its first NUL, so 12 NUL 34 sends only 3132 and a leading NUL sends
    // nothing; the non-ASCII case goes out as the UTF-8 bytes of its two characters.
    for (const PinCase& c : cases) {
        pin().setEncoding(c.encoding);
        pin().setPin(hex(c.sent));
        pin().clearCalls();
        module.LoginTo(KEY, c.text);
        // Each login asks for the user PIN path, selects it, asks for the encoding, and only then
        // verifies.
        const std::vector<std::string> expected = {"pathUser", "select 3F00 0002", "encoding",
                                                   std::string("login ") + c.sent};
        EXPECT_EQ(pin().calls(), expected);
        EXPECT_TRUE(pin().verified());
    }
}

TEST_F(ContainerTest, LoginFailuresComeFromThePinFacet) {
    // The module adds no codes of its own: the 6300 answers and the final 6983 are passed straight
    // through from the PIN facet, so even the right PIN is refused at the end.
    pin().setTries(2, 3);
    EXPECT_EQ(raised([&] { module.LoginTo(KEY, L"0000"); }), 0x6300);
    EXPECT_EQ(raised([&] { module.LoginTo(KEY, L"0000"); }), 0x6300);
    EXPECT_EQ(raised([&] { module.LoginTo(KEY, L"1234"); }), 0x6983);
}

TEST_F(ContainerTest, ChangeLogsInWithTheOldPinThenChangesToTheNew) {
    // The new PIN is cut at its NUL, so 5678 NUL 9 becomes 35363738; the login with the old PIN
    // comes first, each step with its own path, select and encoding calls.
    module.ChangePin(KEY, L"1234", std::wstring(L"5678\0" L"9", 6));
    const std::vector<std::string> expected = {
        "pathUser", "select 3F00 0002", "encoding", "login 31323334",
        "pathUser", "select 3F00 0002", "encoding", "change 35363738",
    };
    EXPECT_EQ(pin().calls(), expected);
    EXPECT_EQ(pin().pin(), hex("35363738"));
}

TEST_F(ContainerTest, AFailedLoginStopsThePinChange) {
    // The wrong old PIN fails the login with 6300, no change is sent, and the PIN stays 1234.
    EXPECT_EQ(raised([&] { module.ChangePin(KEY, L"9999", L"5678"); }), 0x6300);
    EXPECT_EQ(pin().pin(), hex("31323334"));
    for (const std::string& call : pin().calls()) EXPECT_EQ(call.find("change"), std::string::npos);
}

TEST_F(ContainerTest, LogoutReachesThePinFacet) {
    module.LoginTo(KEY, L"1234");
    // After logout the facet no longer counts the PIN as verified.
    module.LogoutFrom(KEY);
    EXPECT_FALSE(pin().verified());
}

// --- destruction

TEST_F(ContainerTest, DestroyingATokenClosesItsContainerWithoutTouchingTheCard) {
    openContainer();
    // Destroying the token releases it, which the flag shows, and afterwards no container counts
    // as open under KEY.
    module.DestroyToken(KEY);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(bridgeRaised([&] { module.CloseDir(KEY, 0); }), ERROR_UNKNOWN_HANDLE);
}

}  // namespace
