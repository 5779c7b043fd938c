// Both DataStore layouts on the stateful simulated card: what one session stores, a new
// session reads back, whatever handles the card gives; and after a failure at any step of
// create, write or remove, what the facet believes is what the card holds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "applet_datastore.h"
#include "cards/applet_datastore.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/raised.h"

using namespace libapdu;
using simcards::DataStoreApplet;
using HandlePolicy = simcards::DataStoreApplet::HandlePolicy;
using namespace testing_support;

namespace {

const path CONTAINER = {0xE00E, 0x0B00, 0xCC01};
const bytes USER_PIN = {'1', '2', '3', '4'};
// A code no step of the layouts treats specially.
constexpr u16 INJECTED = 0x6A80;

path under(path base, u16 fid) {
    base.push_back(fid);
    return base;
}

bytes content(u16 fid, std::size_t size) {
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<u8>(fid + 3 * i);
    return out;
}

// One session with the card: a fresh applet over it, of the given layout, logged in.
class Session {
public:
    Session(simcards::SimulatedCard& card, u16 layout) : m_applet(&card) {
        m_applet.selectTokenApp();
        if (layout != 1) m_applet.switchToFileSystem(layout);
        m_applet.pin()->select(m_applet.pin()->pathUser());
        m_applet.pin()->login(USER_PIN);
    }
    IAppFS& fs() { return *m_applet.fs(); }
    void reselect() { m_applet.selectTokenApp(); }
    CAdapter adapter() { return AppletToAdapter(&m_applet); }

    void createFile(const path& dir, u16 fid, std::size_t size, bool isPrivate) {
        fs().select(dir);
        fs().create(fid, FileMakeFileInfo(adapter(), static_cast<u16>(size), isPrivate));
    }
    void write(const path& file, const bytes& data, u16 offset = 0) {
        fs().select(file);
        fs().write(data, offset);
    }

private:
    CAppletDataStore m_applet;
};

struct Entry {
    u8 type;
    u16 size;
    u8 readAccess;
    bytes data;
    bool operator==(const Entry& o) const {
        return type == o.type && size == o.size && readAccess == o.readAccess && data == o.data;
    }
};
using Tree = std::map<path, Entry>;

void walk(IAppFS& fs, const path& dir, Tree& out) {
    fs.select(dir);
    const CFileInfo info = fs.info();
    out[dir.empty() ? path{0x3F00} : dir] = Entry{info.type, info.size, info.readAccess, {}};
    const std::vector<u16> files = fs.list(1);
    const std::vector<u16> folders = fs.list(2);
    for (u16 fid : files) {
        const path p = under(dir, fid);
        fs.select(p);
        const CFileInfo f = fs.info();
        bytes data(f.size);
        fs.read(data, 0);
        out[p] = Entry{f.type, f.size, f.readAccess, data};
    }
    for (u16 fid : folders) walk(fs, under(dir, fid), out);
}

// Every object the facet knows of, with its content, as seen through its own operations.
Tree treeOf(IAppFS& fs) {
    Tree t;
    walk(fs, {}, t);
    return t;
}

std::string describe(const Tree& t) {
    std::string out;
    for (const auto& e : t) {
        for (u16 fid : e.first) out += std::to_string(fid) + "/";
        out += " type " + std::to_string(e.second.type) + " size " + std::to_string(e.second.size) + "\n";
    }
    return out;
}

struct Layout {
    u16 number;
    const char* name;
};
const Layout LAYOUTS[] = {{1, "label layout"}, {2, "table layout"}};

struct Fixture {
    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard("DataStore");
    DataStoreApplet& store = *card->applet<DataStoreApplet>();
};

// The container with the seven files of the provider's walk, their sizes, privacy and data.
struct FileSpec {
    u16 fid;
    std::size_t size;
    bool isPrivate;
};
const FileSpec FILES[] = {{0xF001, 64, true},   {0xF002, 80, true}, {0xF003, 2048, false},
                          {0xF004, 64, true},   {0xF005, 80, true}, {0xF006, 96, false},
                          {0xF007, 20, false}};

void storeContainer(Session& s) {
    FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
    for (const FileSpec& f : FILES) {
        s.createFile(CONTAINER, f.fid, f.size, f.isPrivate);
        s.write(under(CONTAINER, f.fid), content(f.fid, f.size));
    }
}

}  // namespace

TEST(DataStoreRoundTrip, WhatOneSessionStoresTheNextReadsBack) {
    for (const Layout& layout : LAYOUTS) {
        // Above FF only the table layout can go: a label keeps one byte of its folder's handle.
        std::vector<HandlePolicy> policies = {HandlePolicy::Sequential, HandlePolicy::ReuseFreed};
        if (layout.number == 2) policies.push_back(HandlePolicy::AboveFF);
        for (HandlePolicy policy : policies) {
            Fixture f;
            f.store.setHandlePolicy(policy);
            Tree written;
            {
                Session s(*f.card, layout.number);
                storeContainer(s);
                // A partial write keeps the rest of the file.
                s.write(under(CONTAINER, 0xF003), bytes(10, 0xEE), 500);
                written = treeOf(s.fs());
            }
            Session again(*f.card, layout.number);
            const Tree read = treeOf(again.fs());
            EXPECT_EQ(read, written) << layout.name << "\n" << describe(read) << "--\n" << describe(written);
            bytes header(2048);
            again.fs().select(under(CONTAINER, 0xF003));
            again.fs().read(header, 0);
            bytes expected = content(0xF003, 2048);
            std::fill(expected.begin() + 500, expected.begin() + 510, 0xEE);
            EXPECT_EQ(header, expected) << layout.name;
        }
    }
}

TEST(DataStoreRoundTrip, ReusedHandlesPutChildrenBeforeTheirFolders) {
    for (const Layout& layout : LAYOUTS) {
        Fixture f;
        f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
        Tree written;
        {
            Session s(*f.card, layout.number);
            FileCreatePath(s.adapter(), {0xE00E, 0x0B00, 0xCC02}, CFileInfo(2, 0, 0, 0));
            FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
            s.fs().select({0xE00E, 0x0B00, 0xCC02});
            s.fs().remove();
            // The file takes the handle CC02 had, below that of its own folder CC01.
            s.createFile(CONTAINER, 0xF001, 30, false);
            s.write(under(CONTAINER, 0xF001), content(1, 30));
            written = treeOf(s.fs());
        }
        Session again(*f.card, layout.number);
        EXPECT_EQ(treeOf(again.fs()), written) << layout.name;
    }
}

TEST(DataStoreRoundTrip, HandlesALayoutCannotNameAreRefusedAndLeaveNothingBehind) {
    struct Case {
        u16 layout;
        HandlePolicy policy;
    };
    // The label layout keeps a parent's handle in one byte; the table names 512 handles.
    for (const Case& c : {Case{1, HandlePolicy::AboveFF}, Case{1, HandlePolicy::From512},
                          Case{2, HandlePolicy::From512}}) {
        Fixture f;
        f.store.setHandlePolicy(c.policy);
        Session s(*f.card, c.layout);
        EXPECT_EQ(raised([&] { FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0)); }), 0x6400);
        const Tree seen = treeOf(s.fs());
        EXPECT_EQ(seen.size(), 1u) << c.layout;
        Session again(*f.card, c.layout);
        EXPECT_EQ(treeOf(again.fs()), seen) << c.layout;
    }
}

namespace {

void failStep(u16 layout, const std::function<void(Session&)>& prepare,
              const std::function<void(Session&)>& operation, const char* name,
              u32 freeAfterPreparing, std::size_t n, std::size_t& commands) {
    {
        Fixture f;
        {
            Session s(*f.card, layout);
            prepare(s);
        }
        f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + freeAfterPreparing);
        Session s(*f.card, layout);
        treeOf(s.fs());  // loads the store before the failure is armed
        const std::size_t before = f.card->commandCount();
        if (n == 0) {
            // The run without a failure counts the commands.
            operation(s);
            commands = f.card->commandCount() - before;
            return;
        }
        f.card->failAt(before + n, INJECTED);
        // Some failures are absorbed (the memory query falls back to the status record).
        const int code = raised([&] { operation(s); });
        if (code != NO_ERROR) {
            EXPECT_EQ(code, INJECTED) << name << " step " << n;
        }
        // A failed return from the application manager leaves the card there.
        s.reselect();
        if (layout == 2) {
            // The table on the card follows with the next write of it.
            s.fs().select({});
            s.fs().create(0xDE02, CFileInfo(2, 0, 0, 0));
            s.fs().select({0xDE02});
            s.fs().remove();
        }
        const Tree believed = treeOf(s.fs());
        Session again(*f.card, layout);
        const Tree held = treeOf(again.fs());
        EXPECT_EQ(believed, held) << name << " layout " << layout << " step " << n << "\n"
                                  << describe(believed) << "--\n"
                                  << describe(held);
        std::size_t named = 0;
        for (const auto& object : f.store.objects())
            if (object.second.label != 0x3333) ++named;
        // Every object the card holds is known, the root too once it is stored.
        EXPECT_EQ(named != 0 ? named : 1, held.size()) << name << " layout " << layout << " step " << n;
    }
}

// Runs `operation` on a card prepared by `prepare` with its n-th command failing, for every
// command the operation sends; after each failure the facet's view must be the card's, as a
// new session reads it.
void failEachStep(u16 layout, const std::function<void(Session&)>& prepare,
                  const std::function<void(Session&)>& operation, const char* name,
                  u32 freeAfterPreparing = 0x10000) {
    std::size_t commands = 0;
    for (std::size_t n = 0; n <= commands; ++n) {
        SCOPED_TRACE(std::string(name) + " layout " + std::to_string(layout) + " step " +
                     std::to_string(n));
        try {
            failStep(layout, prepare, operation, name, freeAfterPreparing, n, commands);
        } catch (const IException& e) {
            ADD_FAILURE() << "raised " << std::hex << e.code();
            return;
        }
    }
    EXPECT_GT(commands, 0u) << name;
}

}  // namespace

TEST(DataStoreFailures, AfterAFailedStepTheRecordsStillMatchTheCard) {
    const auto nothing = [](Session&) {};
    const auto container = [](Session& s) { storeContainer(s); };
    for (const Layout& layout : LAYOUTS) {
        failEachStep(layout.number, nothing,
                     [](Session& s) { FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0)); },
                     "create on a blank store");
        failEachStep(layout.number, container,
                     [](Session& s) { s.createFile(CONTAINER, 0xF000, 300, true); },
                     "create a file");
        failEachStep(layout.number, container,
                     [](Session& s) { s.write(under(CONTAINER, 0xF003), bytes(10, 0x55), 700); },
                     "write");
        failEachStep(layout.number, container,
                     [](Session& s) {
                         s.fs().select(under(CONTAINER, 0xF006));
                         s.fs().remove();
                     },
                     "remove");
        // A card without room for a second copy of the file: its rewrite deletes it and
        // stores it anew. (The table layout needs room for a table buffer afterwards.)
        failEachStep(layout.number,
                     [](Session& s) {
                         storeContainer(s);
                         s.createFile(CONTAINER, 0xF000, 3000, false);
                     },
                     [](Session& s) { s.write(under(CONTAINER, 0xF000), bytes(3000, 0x66)); },
                     "rewrite by re-creation", 2500);
    }
}
