// Internal vocabulary of the token library: byte helpers, status words, packing facet,
// applet base and text conversions.
#pragma once

#include <memory>
#include <string>

#include "card_position.h"
#include "libapdu.h"

namespace libapdu {

// Mix-in carrying the static APDU byte helpers; no data, no virtual operations.
class IAPDUDefinitions {
public:
    // One length byte, then data. 256 bytes or more do not fit: 0x6281, nothing appended.
    static void add_1(bytes& out, const bytes& data);
    // Below 255 bytes as add_1; from 255 on the marker, a two-byte length, then data.
    static void add_12(bytes& out, const bytes& data, u8 marker);
    static void add_w(bytes& out, u16 w);
    static void add_tag1(bytes& out, u8 tag, const bytes& data);
    static void add_tag12(bytes& out, u8 tag, const bytes& data, u8 marker);
    static void add_tagw(bytes& out, u8 tag, u16 w);

    static u16 endian(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
    static u32 endian(u32 v) {
        return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
    }
    template <typename T>
    T fromLittleEndian(const u8* p) const {
        T v = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
        return v;
    }

    // Splits a command APDU (short or extended form) into header, data and Le.
    static void parse_capdu(const bytes& capdu, bytes& header, bytes& data, u16& le);
};

// Status-word facet: the generic rules of every family that has no table of its own.
class IAppError : public IAPDUDefinitions {
public:
    virtual ~IAppError() {}
    // The last two answer bytes, SW1 high; 0 for an answer shorter than two bytes.
    virtual u16 extractSW(const bytes& answer);
    // Returns for success, raises the normalised code otherwise.
    virtual void raiseSW(u16 sw);
};

// Packing facet: secure messaging, chaining and the session-key slots.
class IAppPack {
public:
    IAppPack() {}
    virtual ~IAppPack() {}
    virtual void sm(const bytes&, bytes&) { Raise(0xFACE); }
    virtual void chain(const bytes&, bytes&) { Raise(0xFACE); }
    virtual bytes keyGet(std::size_t) { Raise(0xFACE); }
    virtual void keyClear() { Raise(0xFACE); }
    virtual void keySet(std::size_t, bytes) { Raise(0xFACE); }
    virtual void keySave() { Raise(0xFACE); }
    virtual void keyRestore() { Raise(0xFACE); }
};

// A facet that keeps what it read of the card from one operation to the next: the card's
// current selection, a catalogue, a table, a flag read from a file. When another party may
// have used the card since, the token makes it forget, and its next operation reads the card
// afresh. What only the token holds stays (session keys, a folder kept in memory alone).
class ICardMemory {
public:
    virtual ~ICardMemory() {}
    virtual void forgetCard() = 0;
};

// Base of every applet class, and itself the plain applet a new token starts with.
class IApplet {
public:
    IApplet();
    virtual ~IApplet();
    IApplet(const IApplet&) = delete;
    IApplet& operator=(const IApplet&) = delete;

    virtual void selectTokenApp() {}
    virtual void init() {}
    virtual void switchToFileSystem(u16) {}
    // Every facet that keeps what it read of the card forgets it (ICardMemory).
    virtual void forgetCard();

    ISender* sender() const { return m_sender; }
    IAppError* error() const;
    IAppPack* pack() const;
    // The file system of the applet's user: what it acts on is what its caller selected.
    IAppFS* fs() const;
    // A file system of the same family through which the applet's own start-up and its PIN,
    // information, label and key-object facets reach the files they keep for their own work.
    // Its selects never become the user's selection; they only move the card, which the
    // user's file system then selects again before it acts.
    IAppFS* facetsFs() const;
    IAppPin* pin() const;
    IAppInfo* info() const;
    IAppLabel* label() const;
    IAppCrypto* crypto() const;
    IAppBio* bio() const;
    IAppSession* session() const;

    // Where the card stands; shared by every facet of the applet. Commands that select
    // outside the file systems (the applet's own SELECT, a PIN or key object selected by a
    // command of its facet) mark the card moved.
    CCardPosition& cardPosition() { return m_position; }

protected:
    // Installs a family facet in place of what the field held; the old object is deleted.
    template <typename Facet, typename Base>
    Facet* install(std::unique_ptr<Base>& field) {
        Facet* made = new Facet(this);
        field.reset(made);
        return made;
    }
    // Installs a family file system twice: as the user's, given back, and as the facets'.
    template <typename Facet>
    Facet* installFs() {
        install<Facet>(m_facetsFs);
        return install<Facet>(m_fs);
    }

    ISender* m_sender = nullptr;
    std::unique_ptr<IAppError> m_error;
    std::unique_ptr<IAppPack> m_pack;
    std::unique_ptr<IAppFS> m_fs;
    std::unique_ptr<IAppFS> m_facetsFs;
    std::unique_ptr<IAppPin> m_pin;
    std::unique_ptr<IAppInfo> m_info;
    std::unique_ptr<IAppLabel> m_label;
    std::unique_ptr<IAppCrypto> m_crypto;
    std::unique_ptr<IAppBio> m_bio;
    std::unique_ptr<IAppSession> m_session;
    CCardPosition m_position;
};

CAdapter AppletToAdapter(IApplet* applet);
// The same, with the facets' file system in place of the user's: for the applet's own work.
CAdapter AppletToFacetsAdapter(IApplet* applet);

// Conversions between wide text (one UTF-16 unit per element), UTF-8 and the locale's
// multibyte encoding.
class IConv {
public:
    static bool isInit;
    static void init();
    static std::string wchar2utf8(const std::wstring& text);
    static std::wstring utf82wchar(const std::string& text);
    static std::string wchar2char(const std::wstring& text);
    static std::wstring char2wchar(const std::string& text);
    static bytes str2bytes(std::string text);
    static std::string bytes2str(bytes data);
};

// Text to bytes and back under an encoding selector: 2 locale multibyte, 3 UTF-8.
class IConvert {
public:
    static bytes wstring_to_bytes(const std::wstring& text, u8 encoding);
    static bytes string_to_bytes(const std::string& text, u8 encoding);
    static std::string bytes_to_string(const bytes& data, u8 encoding);
    static std::wstring bytes_to_wstring(const bytes& data, u8 encoding);
};

}  // namespace libapdu
