// The token: one transport and one current applet, chosen by applet identifier.
#include "applet_datastore.h"
#include "applet_gost.h"
#include "applet_gost2.h"
#include "applet_java.h"
#include "applet_javamanager.h"
#include "applet_karo.h"
#include "applet_minsa.h"
#include "applet_morvane.h"
#include "applet_velt.h"
#include "applet_vuvizoduv.h"
#include "libapdu.internal.h"

namespace libapdu {

namespace {

// One applet family: its identifier, a factory that builds it on a sender, and a probe that asks
// the card whether the family is present without building an applet.
struct AppletClass {
    u16 id;
    IApplet* (*make)(ISender*);
    bool (*probe)(ISender*);
};

template <typename Applet>
IApplet* makeApplet(ISender* sender) {
    return new Applet(sender);
}

// The probe is the family's static checkIfExist, so every listed class must provide one taking
// only the sender.
template <typename Applet>
constexpr AppletClass entry(u16 id) {
    return AppletClass{id, &makeApplet<Applet>, &Applet::checkIfExist};
}

// classOf scans this table in order and takes the first matching id, so ids must stay unique; an
// id not listed raises 0xFACE.
const AppletClass APPLET_CLASSES[] = {
    entry<CAppletKaro>(0x1001),      entry<CAppletVelt>(0x1002),
    entry<CAppletJava>(0x2001),      entry<CAppletJavaManager>(0x2002),
    entry<CAppletVuvizoduv>(0x2101), entry<CAppletGost>(0x2202),
    entry<CAppletGost2>(0x2206),     entry<CAppletMorvane>(0x2203),
    entry<CAppletMinsa>(0x2204),     entry<CAppletDataStore>(0x2205),
};

// The token starts with a plain IApplet, whose selectTokenApp, init and switchToFileSystem do
// nothing, until a family is chosen by id.
class CToken : public IToken {
public:
    // Moving out of the caller's unique_ptr leaves the caller's sender null once the token is
    // made.
    explicit CToken(std::unique_ptr<ISender>& sender)
        : m_applet(new IApplet()), m_sender(std::move(sender)) {}

    bool checkIfExist(u16 appletId) override {
        return classOf(appletId).probe(m_sender.get());
    }
    // Full start: build the family, select it on the card, then init. switchToApplet skips init;
    // useAsApplet only builds and sends nothing.
    void selectApplet(u16 appletId) override {
        replaceApplet(appletId);
        m_applet->selectTokenApp();
        m_applet->init();
    }
    void switchToApplet(u16 appletId) override {
        replaceApplet(appletId);
        m_applet->selectTokenApp();
    }
    void useAsApplet(u16 appletId) override { replaceApplet(appletId); }
    void switchToFileSystem(u16 variant) override { m_applet->switchToFileSystem(variant); }

    IAppFS* fs() override { return m_applet->fs(); }
    IAppPin* pin() override { return m_applet->pin(); }
    IAppInfo* info() override { return m_applet->info(); }
    IAppLabel* label() override { return m_applet->label(); }
    IAppCrypto* crypto() override { return m_applet->crypto(); }
    IAppBio* bio() override { return m_applet->bio(); }
    IAppSession* session() override { return m_applet->session(); }
    ISender* sender() override { return m_sender.get(); }
    void forgetCard() override { m_applet->forgetCard(); }
    // Forgetting first makes every facet read the card afresh after the new select.
    void selectAppletAgain() override {
        m_applet->forgetCard();
        m_applet->selectTokenApp();
    }

private:
    // Checks the sender and the identifier; both failures raise 0xFACE.
    const AppletClass& classOf(u16 appletId) const {
        if (!m_sender) Raise(0xFACE);
        for (const AppletClass& c : APPLET_CLASSES)
            if (c.id == appletId) return c;
        Raise(0xFACE);
    }

    // A constructor that raises leaves the current applet in place; otherwise the previous
    // applet and its facets are gone before anything is sent.
    void replaceApplet(u16 appletId) {
        std::unique_ptr<IApplet> made(classOf(appletId).make(m_sender.get()));
        m_applet = std::move(made);
    }

    // Declared before the sender, so the sender is destroyed first.
    std::unique_ptr<IApplet> m_applet;
    std::unique_ptr<ISender> m_sender;
};

}  // namespace

std::unique_ptr<IToken> IToken::create(std::unique_ptr<ISender>& sender) {
    return std::unique_ptr<IToken>(new CToken(sender));
}

// The adapter holds raw facet pointers owned by the current applet; they dangle once the applet is
// replaced. Bio and session facets are not copied.
CAdapter TokenToAdapter(IToken* token) {
    CAdapter adapter;
    adapter.fs = token->fs();
    adapter.pin = token->pin();
    adapter.info = token->info();
    adapter.crypto = token->crypto();
    adapter.label = token->label();
    return adapter;
}

}  // namespace libapdu
