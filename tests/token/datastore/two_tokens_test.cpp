// Two tokens on one DataStore card, as the provider keeps one per handle: before a token's
// operation, when the other token has used the card since its own last one, it forgets what
// it read of the card. Whatever either reports as done, a fresh token then reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "card_session.h"
#include "libapdu.helper.h"
#include "support/borrowed_card.h"
#include "support/raised.h"
#include "table_objects.h"

using namespace datastore_session;
using namespace testing_support;

namespace {

constexpr u16 DATASTORE = 0x2205;
const path CONTAINERS = {0xE00E, 0x0B00};

path containerPath(u16 id) { return under(CONTAINERS, id); }

// One token over the shared card, doing what the provider's bridge does with containers.
class Token {
public:
    Token(simcards::SimulatedCard& card, u16 layout) {
        std::unique_ptr<ISender> link(new BorrowedCard(card));
        m_token = IToken::create(link);
        m_token->switchToApplet(DATASTORE);
        if (layout != 1) m_token->switchToFileSystem(layout);
        m_token->pin()->select(m_token->pin()->pathUser());
        m_token->pin()->login(USER_PIN);
    }
    IToken& token() { return *m_token; }
    IAppFS& fs() { return *m_token->fs(); }

    // The container is selected; a missing one is made when `create` says so.
    void openContainer(u16 id, bool create) {
        try {
            fs().select(containerPath(id));
            return;
        } catch (const IException& e) {
            if (e.code() != 0x6A82 || !create) throw;
        }
        FileCreatePath(TokenToAdapter(m_token.get()), containerPath(id), CFileInfo(2, 0, 0, 0));
    }
    // Selects the file, creates it when missing, writes it.
    void store(u16 id, u16 fid, const bytes& data) {
        const path file = under(containerPath(id), fid);
        try {
            fs().select(file);
        } catch (const IException& e) {
            if (e.code() != 0x6A82) throw;
            FileCreatePath(TokenToAdapter(m_token.get()), containerPath(id), CFileInfo(2, 0, 0, 0));
            fs().select(containerPath(id));
            fs().create(fid, CFileInfo(1, static_cast<u16>(data.size()), 0, 1));
        }
        fs().select(file);
        fs().write(data, 0);
    }
    void remove(u16 id, u16 fid) {
        fs().select(under(containerPath(id), fid));
        fs().remove();
    }
    std::vector<u16> containers() {
        fs().select(CONTAINERS);
        return fs().list(2);
    }
    std::vector<u16> files(u16 id) {
        fs().select(containerPath(id));
        return fs().list(1);
    }
    bytes read(u16 id, u16 fid) {
        fs().select(under(containerPath(id), fid));
        bytes data(fs().info().size);
        fs().read(data, 0);
        return data;
    }

private:
    std::unique_ptr<IToken> m_token;
};

// Two tokens taking turns on one card: a token that finds the other had the card since its
// own last operation forgets what it read of it first.
struct TwoTokens {
    explicit TwoTokens(u16 layoutNumber)
        : layout(layoutNumber), a(*f.card, layout), b(*f.card, layout) {}

    Token& turnOf(Token& t) {
        if (last != nullptr && last != &t) t.token().forgetCard();
        last = &t;
        return t;
    }
    Token fresh() { return Token(*f.card, layout); }

    Fixture f;
    u16 layout;
    Token a;
    Token b;
    Token* last = nullptr;
};

bool lists(const std::vector<u16>& fids, u16 fid) {
    return std::find(fids.begin(), fids.end(), fid) != fids.end();
}

// Every object on the card is a file or folder that a fresh token shows, or a table: nothing
// stays behind unseen, taking room for good.
void expectNothingUnseen(Fixture& f, Token& fresh) {
    const Tree shown = treeOf(fresh.fs());
    EXPECT_EQ(f.store.objects().size(), shown.size() + tables(f.store)) << describe(shown);
}

}  // namespace

TEST(DataStoreTwoTokens, AContainerMadeAfterTheOtherTokenMadeTheFirstOneLasts) {
    for (const Layout& layout : LAYOUTS) runCase([&] {
        SCOPED_TRACE(layout.name);
        TwoTokens t(layout.number);
        // A blank card: the container folder does not exist yet.
        EXPECT_EQ(raised([&] { t.turnOf(t.a).openContainer(0xCC00, false); }), 0x6A82);
        t.turnOf(t.b).openContainer(0xCC00, true);
        t.turnOf(t.a).openContainer(0xCC1D, true);
        t.turnOf(t.a).store(0xCC1D, 0xF004, content(0xF004, 64));

        Token fresh = t.fresh();
        const std::vector<u16> containers = fresh.containers();
        EXPECT_TRUE(lists(containers, 0xCC00));
        EXPECT_TRUE(lists(containers, 0xCC1D));
        EXPECT_EQ(fresh.read(0xCC1D, 0xF004), content(0xF004, 64));
        expectNothingUnseen(t.f, fresh);
    });
}

TEST(DataStoreTwoTokens, AFileTheOtherTokenStoredIsTheOneThisTokenRewritesAndDeletes) {
    for (const Layout& layout : LAYOUTS) runCase([&] {
        SCOPED_TRACE(layout.name);
        TwoTokens t(layout.number);
        // Both tokens have read the card before it changes.
        t.turnOf(t.a).openContainer(0xCC00, true);
        t.turnOf(t.b).openContainer(0xCC00, false);
        t.turnOf(t.b).openContainer(0xCC1D, true);
        t.turnOf(t.a).store(0xCC1D, 0xF001, content(0xF001, 64));
        t.turnOf(t.b).store(0xCC1D, 0xF001, content(0x0F01, 64));
        t.turnOf(t.b).remove(0xCC1D, 0xF001);

        Token fresh = t.fresh();
        EXPECT_TRUE(lists(fresh.containers(), 0xCC1D));
        EXPECT_FALSE(lists(fresh.files(0xCC1D), 0xF001));
        EXPECT_EQ(raised([&] { fresh.fs().select(under(containerPath(0xCC1D), 0xF001)); }), 0x6A82);
        expectNothingUnseen(t.f, fresh);
    });
}

TEST(DataStoreTwoTokens, ATableWriteLeftPendingIsNotWrittenOverTheOtherTokensChange) {
    // A stores F006 anew for want of room for a second copy, and has no room left for its
    // table: the card's table still names F006's old object, and A's pending table is only in
    // its memory. What the card holds then is what B reads and changes; A, told to forget,
    // loses F006 as a new opening would, and B's container stays.
    TwoTokens t(2);
    t.turnOf(t.a).openContainer(0xCC01, true);
    t.turnOf(t.a).store(0xCC01, 0xF006, content(0xF006, 96));
    t.turnOf(t.b).openContainer(0xCC01, false);
    t.f.store.setCapacity(t.f.store.capacity() - t.f.store.freeMemory() + 50);
    EXPECT_EQ(raised([&] { t.turnOf(t.a).store(0xCC01, 0xF006, bytes(96, 0x66)); }), 0x6400);

    t.f.store.setCapacity(0x10000);
    t.turnOf(t.b).openContainer(0xCC02, true);
    t.turnOf(t.a).store(0xCC01, 0xF001, content(0xF001, 20));

    Token fresh = t.fresh();
    EXPECT_TRUE(lists(fresh.containers(), 0xCC02));
    EXPECT_EQ(fresh.read(0xCC01, 0xF001), content(0xF001, 20));
    if (lists(fresh.files(0xCC01), 0xF006)) {
        const bytes f006 = fresh.read(0xCC01, 0xF006);
        EXPECT_TRUE(f006 == content(0xF006, 96) || f006 == bytes(96, 0x66));
    }
}

TEST(DataStoreTwoTokens, ForgettingSendsNothingAndTheNextSelectionReadsTheCard) {
    for (const Layout& layout : LAYOUTS) runCase([&] {
        SCOPED_TRACE(layout.name);
        TwoTokens t(layout.number);
        t.a.openContainer(0xCC00, true);
        const std::size_t before = t.f.card->commandCount();
        t.a.token().forgetCard();
        EXPECT_EQ(t.f.card->commandCount(), before);
        // As on a new token, nothing is selected.
        EXPECT_EQ(raised([&] { t.a.fs().list(2); }), 0x6900);
        t.a.fs().select(CONTAINERS);
        EXPECT_GT(t.f.card->commandCount(), before);
        EXPECT_EQ(t.a.fs().list(2), std::vector<u16>{0xCC00});
    });
}

TEST(DataStoreTwoTokens, ThePinStateIsReadAgainAfterTheOtherTokensWrongPin) {
    Fixture f;
    Token a(*f.card, 1);
    Token b(*f.card, 1);
    EXPECT_EQ(a.token().pin()->info().verifyState, 0xFF);
    EXPECT_EQ(a.token().pin()->info().triesLeft, 3);
    EXPECT_EQ(raised([&] { b.token().pin()->login({'0', '0', '0', '0'}); }), 0x6300);

    a.token().forgetCard();
    const CPinInfo read = a.token().pin()->info();
    EXPECT_EQ(read.verifyState, 0x00);
    EXPECT_EQ(read.triesLeft, 2);
    // The PIN chosen before stays chosen.
    a.token().forgetCard();
    a.token().pin()->login(USER_PIN);
    EXPECT_EQ(a.token().pin()->info().verifyState, 0xFF);
    EXPECT_EQ(a.token().pin()->info().triesLeft, 3);
}
