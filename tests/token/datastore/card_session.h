// Sessions of the DataStore applet on its stateful simulated card, for tests that store a
// tree in one session and read it back in the next: the applet over the card, logged in, in
// either file-system layout; the whole tree as the facet shows it; the container of the
// provider's walk.
#pragma once

#include <gtest/gtest.h>

#include <ios>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "applet_datastore.h"
#include "card_faults.h"
#include "cards/applet_datastore.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/raised.h"

namespace datastore_session {

using namespace libapdu;
using simcards::DataStoreApplet;
using HandlePolicy = simcards::DataStoreApplet::HandlePolicy;

inline const path CONTAINER = {0xE00E, 0x0B00, 0xCC01};
inline const bytes USER_PIN = {'1', '2', '3', '4'};
// A code no step of the layouts treats specially.
constexpr u16 INJECTED = 0x6A80;

inline path under(path base, u16 fid) {
    base.push_back(fid);
    return base;
}

inline bytes content(u16 fid, std::size_t size) {
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<u8>(fid + 3 * i);
    return out;
}

// One session with the card: a fresh applet over it, of the given layout, logged in;
// `faults()` fails the commands a test names.
class Session {
public:
    Session(simcards::SimulatedCard& card, u16 layout) : m_faults(card), m_applet(&card) {
        m_applet.selectTokenApp();
        if (layout != 1) m_applet.switchToFileSystem(layout);
        m_applet.pin()->select(m_applet.pin()->pathUser());
        m_applet.pin()->login(USER_PIN);
    }
    IAppFS& fs() { return *m_applet.fs(); }
    CardFaults& faults() { return m_faults; }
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
    CardFaults m_faults;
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

inline void walk(IAppFS& fs, const path& dir, Tree& out) {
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

// Stores a file as the provider's bridge does: a file that is not there yet is created in its
// folder first, then the data goes in from offset 0.
inline void storeFile(Session& s, const path& file, const bytes& data, bool isPrivate) {
    try {
        s.fs().select(file);
    } catch (const IException& e) {
        if (e.code() != 0x6A82) throw;
        s.createFile(path(file.begin(), file.end() - 1), file.back(), data.size(), isPrivate);
    }
    s.write(file, data);
}

inline bytes readFile(Session& s, const path& file) {
    s.fs().select(file);
    bytes data(s.fs().info().size);
    s.fs().read(data, 0);
    return data;
}

// Every object the facet knows of, with its content, as seen through its own operations.
inline Tree treeOf(IAppFS& fs) {
    Tree t;
    walk(fs, {}, t);
    return t;
}

inline std::string describe(const Tree& t) {
    std::string out;
    for (const auto& e : t) {
        for (u16 fid : e.first) out += std::to_string(fid) + "/";
        out += " type " + std::to_string(e.second.type) + " size " + std::to_string(e.second.size) + "\n";
    }
    return out;
}

// Runs one case of a test; a card error that escapes it fails the case, naming the code.
template <typename Body>
void runCase(Body&& body) {
    const int code = testing_support::raised(body);
    EXPECT_EQ(code, testing_support::NO_ERROR) << "raised " << std::hex << code;
}

struct Layout {
    u16 number;
    const char* name;
};
inline const Layout LAYOUTS[] = {{1, "label layout"}, {2, "table layout"}};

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
inline const FileSpec FILES[] = {{0xF001, 64, true},   {0xF002, 80, true}, {0xF003, 2048, false},
                          {0xF004, 64, true},   {0xF005, 80, true}, {0xF006, 96, false},
                          {0xF007, 20, false}};

inline void storeContainer(Session& s) {
    FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
    for (const FileSpec& f : FILES) {
        s.createFile(CONTAINER, f.fid, f.size, f.isPrivate);
        s.write(under(CONTAINER, f.fid), content(f.fid, f.size));
    }
}

}  // namespace datastore_session
