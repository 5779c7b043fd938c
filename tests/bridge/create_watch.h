// A token that passes every call on to the token it wraps and notes, for each create that its
// file system is asked for, the card's commands it spanned and whether it raised: a test
// tells by it which creates the card did not confirm.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "libapdu.h"

namespace bridge_testing {

class CreateWatchToken : public libapdu::IToken {
public:
    struct Create {
        // The card's count of commands before the create and after it.
        std::size_t before;
        std::size_t after;
        bool raised;
    };

    CreateWatchToken(std::unique_ptr<libapdu::IToken> token,
                     std::function<std::size_t()> commandCount);

    // Whether a create that raised sent the command of this number.
    bool unconfirmedCreateSent(std::size_t command) const;
    void forgetCreates() { m_creates.clear(); }

    bool checkIfExist(libapdu::u16 id) override { return m_token->checkIfExist(id); }
    void selectApplet(libapdu::u16 id) override { m_token->selectApplet(id); }
    void switchToApplet(libapdu::u16 id) override { m_token->switchToApplet(id); }
    void useAsApplet(libapdu::u16 id) override { m_token->useAsApplet(id); }
    void switchToFileSystem(libapdu::u16 variant) override { m_token->switchToFileSystem(variant); }
    libapdu::IAppFS* fs() override { return &m_fs; }
    libapdu::IAppPin* pin() override { return m_token->pin(); }
    libapdu::IAppInfo* info() override { return m_token->info(); }
    libapdu::IAppLabel* label() override { return m_token->label(); }
    libapdu::IAppCrypto* crypto() override { return m_token->crypto(); }
    libapdu::IAppBio* bio() override { return m_token->bio(); }
    libapdu::IAppSession* session() override { return m_token->session(); }
    libapdu::ISender* sender() override { return m_token->sender(); }
    void forgetCard() override { m_token->forgetCard(); }
    void selectAppletAgain() override { m_token->selectAppletAgain(); }

private:
    // The wrapped token's file system, asked for anew at every call as the bridge asks.
    class WatchedFS : public libapdu::IAppFS {
    public:
        explicit WatchedFS(CreateWatchToken& owner) : m_owner(owner) {}
        void select(libapdu::path p) override { inner()->select(std::move(p)); }
        void selectByName(libapdu::path p) override { inner()->selectByName(std::move(p)); }
        void selectByFID(libapdu::u16 fid) override { inner()->selectByFID(fid); }
        void create(libapdu::u16 fid, libapdu::CFileInfo info) override;
        void resize(libapdu::u16 size) override { inner()->resize(size); }
        void remove() override { inner()->remove(); }
        libapdu::CFileInfo info() override { return inner()->info(); }
        std::vector<libapdu::u16> list(libapdu::u8 kind) override { return inner()->list(kind); }
        void read(libapdu::bytes& buffer, libapdu::u16 offset) override {
            inner()->read(buffer, offset);
        }
        void write(const libapdu::bytes& data, libapdu::u16 offset) override {
            inner()->write(data, offset);
        }

    private:
        libapdu::IAppFS* inner() { return m_owner.m_token->fs(); }
        CreateWatchToken& m_owner;
    };

    std::unique_ptr<libapdu::IToken> m_token;
    std::function<std::size_t()> m_commandCount;
    WatchedFS m_fs;
    std::vector<Create> m_creates;
};

}  // namespace bridge_testing
