// In-memory facets for tests: a file tree, a user PIN and token information that keep state
// like a card does, record every call and can be told to fail a chosen call.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libapdu.h"
#include "libapdu.internal.h"

namespace testing_support {

// "E00E 0B00" for a path; the empty text for the empty path.
std::string fidsText(const libapdu::path& p);

// The call log and failure injection shared by the in-memory facets.
class CallRecorder {
public:
    // Every call made so far, oldest first, in the text form each facet documents.
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // The n-th call from now (1: the next one) is logged and then raises `code` through the
    // library's raise hook instead of doing anything. Several calls may be marked.
    void failCall(std::size_t n, libapdu::u16 code);
    // The same with a throw of the test's choosing, e.g. something that is no IException.
    void failCallWith(std::size_t n, std::function<void()> thrower);

protected:
    // Logs the call, then throws when the call was marked to fail.
    void record(std::string call);

private:
    std::vector<std::string> m_calls;
    std::size_t m_made = 0;
    std::map<std::size_t, std::function<void()>> m_failures;
};

// A tree of directories and files keyed by 16-bit FIDs, rooted at the application directory.
// A path is taken from the root; a leading 3F00 names the root too.
//
// Log lines: "select E00E 0B00" ("select" alone for the root), "create 0C0D type=2 size=0
// read=00 write=02", "remove", "info", "list 1", "read offset=0 length=16",
// "write offset=0 data=0102AB" ("data=" for no data).
//
// Refusals: a missing path element 0x6A82; nothing selected 0x6986; create in a file or
// read/write of a directory 0x6981; create of an existing FID 0x6A89; a file that does not
// fit the space limit 0x6A84; list of a non-directory 0x6283, of a kind other than 1 or 2
// 0xFACE; read past the end 0x6282; write past the end 0x6A84; remove of the root 0x6985.
class MemoryFS : public libapdu::IAppFS, public CallRecorder {
public:
    MemoryFS();
    ~MemoryFS() override;

    void select(libapdu::path p) override;
    // Selection stays on the parent directory: callers select what they created.
    void create(libapdu::u16 fid, libapdu::CFileInfo info) override;
    // Removes the selected object with everything below it; nothing is selected afterwards.
    void remove() override;
    libapdu::CFileInfo info() override;
    std::vector<libapdu::u16> list(libapdu::u8 kind) override;
    void read(libapdu::bytes& buffer, libapdu::u16 offset) override;
    void write(const libapdu::bytes& data, libapdu::u16 offset) override;

    // Setting up and inspecting the tree; none of these is logged or can fail by injection.
    // Missing parents are made as free directories.
    void makeDir(const libapdu::path& p, libapdu::u8 readAccess = 0, libapdu::u8 writeAccess = 0);
    void makeFile(const libapdu::path& p, const libapdu::bytes& content,
                  libapdu::u8 readAccess = 0, libapdu::u8 writeAccess = 0);
    bool exists(const libapdu::path& p) const;
    // Raise std::out_of_range for a missing path.
    libapdu::CFileInfo infoOf(const libapdu::path& p) const;
    libapdu::bytes content(const libapdu::path& p) const;
    // FIDs directly under a directory in creation order, kind 1 files, 2 directories.
    std::vector<libapdu::u16> children(const libapdu::path& p, libapdu::u8 kind) const;

    bool hasSelection() const { return m_hasSelection; }
    // Without the leading 3F00.
    const libapdu::path& selectedPath() const { return m_selected; }

    // Total bytes that files may take; creating a file beyond it raises 0x6A84.
    void setSpaceLimit(std::size_t bytes) { m_spaceLimit = bytes; m_limited = true; }
    std::size_t spaceUsed() const;

    struct Node;

private:
    Node* find(const libapdu::path& p) const;
    Node* current() const;
    Node& makePath(const libapdu::path& p);

    std::unique_ptr<Node> m_root;
    libapdu::path m_selected;
    bool m_hasSelection = false;
    std::size_t m_spaceLimit = 0;
    bool m_limited = false;
};

// One user PIN at a configurable path; its reference is the low byte of the path's last FID.
//
// Log lines: "select 3F00 0002", "login 31323334", "change 35363738", "logout", "info",
// "pathUser", "encoding" (PIN bytes in hexadecimal: this is a test double).
//
// Refusals: a path other than the user PIN's 0x6A88; login or change before a select 0x6986;
// a wrong PIN 0x6300 (one try fewer); a PIN without tries 0x6983; change before a login
// 0x6982.
class MemoryPin : public libapdu::IAppPin, public CallRecorder {
public:
    // The user PIN at 3F00 0002, value "1234" in ASCII, three tries, UTF-8 encoding (3).
    MemoryPin();
    ~MemoryPin() override;

    void select(const libapdu::path& p) override;
    void login(const libapdu::bytes& pin) override;
    void change(const libapdu::bytes& newPin) override;
    void logout() override;
    libapdu::CPinInfo info() override;
    const libapdu::path& pathUser() override;
    libapdu::u8 encoding() override;

    void setUserPath(const libapdu::path& p) { m_userPath = p; }
    void setPin(const libapdu::bytes& pin);
    void setTries(libapdu::u8 left, libapdu::u8 max);
    void setEncoding(libapdu::u8 encoding) { m_encoding = encoding; }

    const libapdu::bytes& pin() const { return m_pin; }
    libapdu::u8 triesLeft() const { return m_triesLeft; }
    bool verified() const { return m_verified; }
    bool selected() const { return m_selected; }

private:
    libapdu::path m_userPath;
    libapdu::bytes m_pin;
    libapdu::u8 m_triesLeft = 3;
    libapdu::u8 m_triesMax = 3;
    libapdu::u8 m_encoding = 3;
    bool m_selected = false;
    bool m_verified = false;
};

// Token information with configurable identifiers and version records per selector.
// Log lines: "id 2", "version 0". A selector that was not set raises 0x6B00.
class MemoryInfo : public libapdu::IAppInfo, public CallRecorder {
public:
    libapdu::bytes id(libapdu::u8 selector) override;
    libapdu::bytes version(libapdu::u8 selector) override;

    void setId(libapdu::u8 selector, const libapdu::bytes& value) { m_ids[selector] = value; }
    void setVersion(libapdu::u8 selector, const libapdu::bytes& value) {
        m_versions[selector] = value;
    }

private:
    std::map<libapdu::u8, libapdu::bytes> m_ids;
    std::map<libapdu::u8, libapdu::bytes> m_versions;
};

// A plain applet with the in-memory file system, PIN and information installed; every other
// facet keeps its default object. Derived test applets may replace more fields.
// The same files and selection as another file system: an applet of in-memory facets lets its
// other facets work on its one MemoryFS, as the facet tests expect.
class SameFS : public libapdu::IAppFS {
public:
    explicit SameFS(std::function<libapdu::IAppFS*()> target) : m_target(std::move(target)) {}
    void select(libapdu::path p) override { m_target()->select(std::move(p)); }
    void selectByName(libapdu::path p) override { m_target()->selectByName(std::move(p)); }
    void selectByFID(libapdu::u16 fid) override { m_target()->selectByFID(fid); }
    void create(libapdu::u16 fid, libapdu::CFileInfo info) override {
        m_target()->create(fid, info);
    }
    void resize(libapdu::u16 size) override { m_target()->resize(size); }
    void remove() override { m_target()->remove(); }
    libapdu::CFileInfo info() override { return m_target()->info(); }
    std::vector<libapdu::u16> list(libapdu::u8 kind) override { return m_target()->list(kind); }
    void read(libapdu::bytes& buffer, libapdu::u16 offset) override {
        m_target()->read(buffer, offset);
    }
    void write(const libapdu::bytes& data, libapdu::u16 offset) override {
        m_target()->write(data, offset);
    }

private:
    std::function<libapdu::IAppFS*()> m_target;
};

// Its facets' file system is its user's (SameFS), whatever a derived class installs there.
class MemoryApplet : public libapdu::IApplet {
public:
    explicit MemoryApplet(libapdu::ISender* sender = nullptr);

    // std::bad_cast once a derived class has replaced the facet.
    MemoryFS& memoryFs() const;
    MemoryPin& memoryPin() const;
    MemoryInfo& memoryInfo() const;
};

}  // namespace testing_support
