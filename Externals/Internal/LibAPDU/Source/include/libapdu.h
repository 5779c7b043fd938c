// Public interface of the token library: transport, token, facets, records and errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bridge's own failure record. Kept outside the namespace because the bridge raises it
// for lookups that have nothing to do with a card.
class CAException {
public:
    CAException(long long code, const char* file, const char* date, unsigned long long line);
    virtual ~CAException();

    [[noreturn]] static void RaiseAnError(long long code, const char* file, const char* date,
                                          unsigned long long line);

    long long m_code;
    std::string m_file;
    std::string m_date;
    unsigned long long m_line;
};

namespace libapdu {

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef std::vector<u8> bytes;
typedef std::vector<u16> path;

class IException {
public:
    virtual ~IException() {}
    virtual u16 code() const = 0;
};

class CSCardException : public IException, public CAException {
public:
    CSCardException(long long code, const char* file, const char* date, unsigned long long line);
    u16 code() const override;
};

// The single raise hook. The host defines it; every definition in this system throws
// CSCardException and never returns.
[[noreturn]] void ExternalRaise(u16 code, std::wstring file, unsigned long long line);

// Trace hook: declared for hosts that want it, called by nothing.
void ExternalTrace(std::wstring text, unsigned long long line, std::wstring more);

class CTraceScope {
public:
    static const std::wstring enter_msg;
    static const std::wstring exit_msg;
};

// Raises `code` through the hook, naming the call site's own source file and line.
[[noreturn]] void Raise(u16 code, const char* file = __builtin_FILE(),
                        unsigned long long line = __builtin_LINE());

// Overwrites a secret buffer in a way the optimiser cannot drop, then empties it.
void wipe(bytes& secret);

// ---------------------------------------------------------------------------------------
// Records passed by value through the facets.

struct CFileInfo {
    u8 type;
    u16 size;
    u8 readAccess;
    u8 writeAccess;

    CFileInfo() : type(0), size(0), readAccess(0xFF), writeAccess(0xFF) {}
    CFileInfo(u8 type_, u16 size_, u8 readAccess_, u8 writeAccess_)
        : type(type_), size(size_), readAccess(readAccess_), writeAccess(writeAccess_) {}
};

struct CPinInfo {
    u16 minLength = 0;
    u16 maxLength = 0;
    u8 triesLeft = 0xFF;
    u8 triesMax = 0xFF;
    u16 verifyState = 0x10;
};

struct CCryptoInfo {
    u16 providerId = 0;
    u16 keyLength = 0;
    u8 pinRef = 0xFF;
    bytes objectId;
    bytes certificate;
    bytes certModulus;
    bytes publicExponent;
    bytes modulus;
    bytes privateKey;
    bytes privateExponent;
    bytes prime1;
    bytes prime2;
    bytes exponent1;
    bytes exponent2;
    bytes coefficient;
    u8 usage = 0;
    libapdu::path path;
};

struct CCryptoProvider {
    u16 providerId = 0;
    std::vector<u16> keySizes;
    u8 usage = 0;
};

// ---------------------------------------------------------------------------------------
// Facet interfaces. Every operation a family does not offer keeps its default body, which
// raises 0xFACE.

class IAppFS {
public:
    IAppFS() {}
    virtual ~IAppFS() {}
    virtual void select(path) { Raise(0xFACE); }
    virtual void selectByName(path) { Raise(0xFACE); }
    virtual void selectByFID(u16) { Raise(0xFACE); }
    virtual void create(u16, CFileInfo) { Raise(0xFACE); }
    virtual void resize(u16) { Raise(0xFACE); }
    virtual void remove() { Raise(0xFACE); }
    virtual CFileInfo info() { Raise(0xFACE); }
    virtual std::vector<u16> list(u8) { Raise(0xFACE); }
    virtual void read(bytes&, u16) { Raise(0xFACE); }
    virtual void write(const bytes&, u16) { Raise(0xFACE); }

    static IAppFS stub;
};

class IAppPin {
public:
    IAppPin() {}
    virtual ~IAppPin() {}
    virtual void select(const path&) { Raise(0xFACE); }
    virtual void login(const bytes&) { Raise(0xFACE); }
    virtual void externalLogin(const bytes&) { Raise(0xFACE); }
    virtual void change(const bytes&) { Raise(0xFACE); }
    virtual void unblock(const bytes&) { Raise(0xFACE); }
    virtual void logout() { Raise(0xFACE); }
    virtual CPinInfo info() { Raise(0xFACE); }
    virtual const path& pathUser() { Raise(0xFACE); }
    virtual const path& pathAdmin() { Raise(0xFACE); }
    virtual const path& pathGlobal() { Raise(0xFACE); }
    virtual bytes challengeGet() { Raise(0xFACE); }
    virtual u8 encoding() { Raise(0xFACE); }

    static IAppPin stub;
    static const path EmptyPath;
};

class IAppInfo {
public:
    IAppInfo() {}
    virtual ~IAppInfo() {}
    virtual bytes rnd(unsigned long long) { Raise(0xFACE); }
    virtual bool isFips() { Raise(0xFACE); }
    virtual bytes version(u8) { Raise(0xFACE); }
    virtual bytes id(u8) { Raise(0xFACE); }
    virtual u8 color() { Raise(0xFACE); }
    virtual u32 memoryFree() { Raise(0xFACE); }
    virtual u32 memoryTotal() { Raise(0xFACE); }
    virtual bytes value(u8) { Raise(0xFACE); }
    virtual bool isMorvaneSMSupport() { Raise(0xFACE); }
    virtual bytes getMorvaneSMInfo(u8) { Raise(0xFACE); }
    virtual void setMorvaneSMInfo(const bytes&, u8, const bytes&, const bytes&, u8) {
        Raise(0xFACE);
    }

    static IAppInfo stub;
};

class IAppLabel {
public:
    IAppLabel() {}
    virtual ~IAppLabel() {}
    virtual bytes read() { Raise(0xFACE); }
    virtual void write(const bytes&) { Raise(0xFACE); }
    virtual u8 encoding() { Raise(0xFACE); }

    static IAppLabel stub;
};

class IAppCrypto {
public:
    IAppCrypto() {}
    virtual ~IAppCrypto() {}
    virtual void select(path) { Raise(0xFACE); }
    virtual void create(u16, CCryptoInfo) { Raise(0xFACE); }
    virtual void remove() { Raise(0xFACE); }
    virtual CCryptoInfo info() { Raise(0xFACE); }
    virtual std::vector<path> list(u16) { Raise(0xFACE); }
    virtual bytes encrypt(const bytes&) { Raise(0xFACE); }
    virtual bytes decrypt(const bytes&) { Raise(0xFACE); }
    virtual u8 genKeyPair(const u8&, bool) { Raise(0xFACE); }
    virtual void removeKeyPair(const u8&, u8) { Raise(0xFACE); }
    virtual bytes getPublicKey(const u8&, const u8&) { Raise(0xFACE); }
    virtual bytes getListCryptObjects(const u8&, const u8&) { Raise(0xFACE); }
    virtual void startHash(const u8&) { Raise(0xFACE); }
    virtual void continueHash(const bytes&) { Raise(0xFACE); }
    virtual bytes finishHash() { Raise(0xFACE); }
    virtual bytes signUseHashData(const u8&, const bytes&, const bytes&) {
        Raise(0xFACE);
    }
    virtual bytes genAgreementKey(const bytes&, const bytes&, const u8&, const u8&, bool) {
        Raise(0xFACE);
    }
    virtual CCryptoProvider provider(u16) { Raise(0xFACE); }

    static IAppCrypto stub;
};

class IAppSession {
public:
    IAppSession() {}
    virtual ~IAppSession() {}
    virtual bytes startSetMorvaneSM(const bytes&, u8) { Raise(0xFACE); }
    virtual bytes finishSetMorvaneSM(const bytes&) { Raise(0xFACE); }
    virtual u8 getStatusSM() { Raise(0xFACE); }
    virtual void setStatusSM(const u8&) { Raise(0xFACE); }
    virtual void setStrictSession(const bytes&) { Raise(0xFACE); }
    virtual void setStandartSession(const bytes&) { Raise(0xFACE); }
    virtual void setLimitedSession() { Raise(0xFACE); }
    virtual void setOfflineSession() { Raise(0xFACE); }
    virtual void endSession() { Raise(0xFACE); }
};

class IAppBio {
public:
    IAppBio() {}
    virtual ~IAppBio() {}
    virtual void select(const path&) { Raise(0xFACE); }
    virtual u32 loginType() { Raise(0xFACE); }
    virtual bytes getEnrolledFingers() { Raise(0xFACE); }
    virtual bytes readPublicBioData(u8) { Raise(0xFACE); }
    virtual bytes appletMoC(const bytes&, u8) { Raise(0xFACE); }
    virtual void enrollTemplate(const bytes&, const bytes&, u8) {
        Raise(0xFACE);
    }
    virtual void eraseTemplate(u8) { Raise(0xFACE); }
    virtual void loginByTicket(const bytes&) { Raise(0xFACE); }
};

// ---------------------------------------------------------------------------------------
// Transport and token.

class ISender {
public:
    // Replaces `answer` with the answer data followed by SW1 SW2.
    virtual void send(const bytes& command, bytes& answer) = 0;
    virtual bytes atr() = 0;
    virtual void control(u32, const bytes&, bytes&) { Raise(0xFACE); }
    virtual ~ISender() {}
};

class IToken {
public:
    virtual ~IToken() {}
    virtual bool checkIfExist(u16 appletId) = 0;
    virtual void selectApplet(u16 appletId) = 0;
    virtual void switchToApplet(u16 appletId) = 0;
    virtual void useAsApplet(u16 appletId) = 0;
    virtual void switchToFileSystem(u16 variant) = 0;
    virtual IAppFS* fs() = 0;
    virtual IAppPin* pin() = 0;
    virtual IAppInfo* info() = 0;
    virtual IAppLabel* label() = 0;
    virtual IAppCrypto* crypto() = 0;
    virtual IAppBio* bio() = 0;
    virtual IAppSession* session() = 0;
    virtual ISender* sender() = 0;
    // Another party may have used the card since this token's last command: the token forgets
    // what it read of the card (the current selection, a cached catalogue or table), and its
    // next operation reads the card afresh. What only the token holds stays. Sends nothing.
    virtual void forgetCard() = 0;
    // The card may be on another applet too: forgets as forgetCard does, then selects the
    // current applet again on the card, keeping its facets and what they hold.
    virtual void selectAppletAgain() = 0;

    // Takes the sender out of `sender` (left empty); the token starts with the plain applet.
    static std::unique_ptr<IToken> create(std::unique_ptr<ISender>& sender);
};

// Token models recognised by their answer-to-reset. Instances are compared by identity.
struct TTokenType {
    u8 vendor;
    u8 family;
    u8 model;
    u8 atrLength;
    u8 atr[36];
    u8 mask[36];
    u8 kind;

    static const TTokenType TBrennicKaro;
    static const TTokenType TBrennicVelt16;
    static const TTokenType TBrennicVelt32;
    static const TTokenType TBrennicVelt42;
    static const TTokenType TBrennicVelt42b;
    static const TTokenType TBrennicJava10;
    static const TTokenType TBrennicJava10b;
    static const TTokenType TRoziraVUVizoduv;
    static const TTokenType TRoziraQuorvel;
    static const TTokenType TRoziraQuorvelEMVT0;
    static const TTokenType TRoziraQuorvelEMVT1;
    static const TTokenType TRoziraQuorvelLT;
    static const TTokenType TUnknown;

    static const TTokenType* fromAtr(const bytes& atr);
};

// ---------------------------------------------------------------------------------------
// Appending to byte strings.

bytes& operator<<(bytes& out, u8 b);
bytes& operator<<(bytes& out, const bytes& more);

// ---------------------------------------------------------------------------------------
// A by-value bundle of one applet's facet pointers. It owns nothing.

struct CAdapter {
    IAppFS* fs;
    IAppPin* pin;
    IAppInfo* info;
    IAppCrypto* crypto;
    IAppLabel* label;

    CAdapter()
        : fs(&IAppFS::stub), pin(&IAppPin::stub), info(&IAppInfo::stub),
          crypto(&IAppCrypto::stub), label(&IAppLabel::stub) {}
};

CAdapter TokenToAdapter(IToken* token);

}  // namespace libapdu
