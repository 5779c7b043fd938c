// Seeded random sequences of whole operations (create, write whole and in part, remove,
// reopen) on DataStore cards with little free memory, in both layouts and with both ways a
// card gives out handles; each seed runs once with no fault and once with one failed command,
// and every second one also with two, each at a command that the operations send. Files live
// in two containers, the second of which is itself created and removed.
//
// A plain model keeps, for every file, the contents a fresh opening may show: after a success
// the new one; after a failure the old ones or the new one, and no file at all where a
// rewrite found no room for a second copy and deleted the object to store it anew. After
// every call the session's view, and after every reopen a fresh opening, must be among them;
// a fresh opening then fixes the file's content. A remove frees the file's room whatever it
// answers, and a create or a write with room for the file and the table succeeds, unless a
// fault met that call. After every reopen the card holds no two objects under one name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card_session.h"
#include "support/operation_sequences.h"
#include "support/raised.h"

using namespace datastore_session;
using namespace testing_support;

namespace {

// Sequences per configuration in CI, each run without a fault and with one; every
// TWO_FAULT_SHARE-th of them also with two.
constexpr std::size_t CI_SEEDS = 50;
constexpr std::size_t TWO_FAULT_SHARE = 2;
constexpr std::size_t STEPS = 16;
// Printed in full; the others are counted.
constexpr std::size_t STORIES_SHOWN = 3;

// The folder that holds the containers; places below are taken from it.
const path BASE = {0xE00E, 0x0B00};
constexpr u16 KEPT_CONTAINER = 0xCC01;
constexpr u16 SECOND_CONTAINER = 0xCC02;
const u16 FIDS[] = {0xF001, 0xF002, 0xF003, 0xF004};
constexpr u16 TABLE_SIZE = 0x800;
constexpr u16 TABLE_LABEL = 0x3333;
constexpr u16 OBJECT_LABEL = 0x4444;
const bytes COMMIT_AS_NEW = {0x80, 0x20, 0x50, 0x00, 0x04, 0x01};
const bytes DELETE_OBJECT = {0x80, 0x20, 0x20, 0x00};
constexpr u16 SMALLEST_FILE = 16;
constexpr u16 SMALL_FILE = 1600;
constexpr u16 LARGE_FILE = 3000;
constexpr u16 LARGEST_PIECE = 300;

struct Configuration {
    u16 layout;
    HandlePolicy policy;
    std::string name;
};

// A file or folder below BASE: {container} or {container, fid}.
using Place = path;
// What a fresh opening may show at one place; none: nothing. A folder shows as no bytes
// (every file here has some).
using Content = std::optional<bytes>;
using Possible = std::vector<Content>;
// What one session shows below BASE.
using View = std::map<Place, bytes>;

void admit(Possible& possible, const Content& c) {
    if (std::find(possible.begin(), possible.end(), c) == possible.end()) possible.push_back(c);
}

bool holds(const Possible& possible, const Content& c) {
    return std::find(possible.begin(), possible.end(), c) != possible.end();
}

std::string hexCode(int code) {
    std::ostringstream out;
    out << std::hex << code;
    return out.str();
}

std::string nameOf(const Place& place) {
    std::ostringstream out;
    for (u16 fid : place) out << (out.tellp() > 0 ? "/" : "") << std::hex << std::uppercase << fid;
    return out.str();
}

bool isFolder(const Place& place) { return place.size() == 1; }

std::string describe(const Content& c) {
    if (!c) return "nothing";
    if (c->empty()) return "a folder";
    std::ostringstream out;
    out << c->size() << " bytes [";
    for (std::size_t i = 0; i < std::min<std::size_t>(c->size(), 6); ++i)
        out << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>((*c)[i]);
    out << "]";
    return out.str();
}

std::string describe(const Possible& possible) {
    std::string out;
    for (const Content& c : possible) out += (out.empty() ? "" : " or ") + describe(c);
    return out;
}

using Outcome = CallOutcome;

class SequenceRun {
public:
    // `faults` are picked among `dryCommands`, the commands that the calls of the run without
    // a fault sent.
    SequenceRun(const Configuration& configuration, std::uint32_t seed,
                const std::vector<CardFault>& faults = {}, const std::vector<std::size_t>& dryCommands = {})
        : m_configuration(configuration),
          m_random(seed),
          m_faults(faults, dryCommands),
          m_story(configuration.name, seed) {
        m_fixture.store.setHandlePolicy(configuration.policy);
        m_model[{KEPT_CONTAINER}] = {bytes()};
        m_model[{SECOND_CONTAINER}] = {Content()};
        for (u16 container : {KEPT_CONTAINER, SECOND_CONTAINER})
            for (u16 fid : FIDS) m_model[{container, fid}] = {Content()};
    }

    void run() {
        setUp();
        m_faults.arm(*m_fixture.card, [this] { return m_inCall; });
        for (std::size_t i = 0; i < STEPS && m_violation.empty(); ++i) step();
        if (m_violation.empty()) reopen();
        m_story.setFaults(m_faults.met());
    }

    // The commands the calls sent, where a fault is meant to meet them.
    const std::vector<std::size_t>& callCommands() const { return m_callCommands; }
    // Empty when the sequence kept to the model; otherwise what broke and its story.
    std::string failure() const {
        if (m_violation.empty()) return {};
        return m_violation + "\n" + m_story.text(*m_fixture.card);
    }

private:
    Session& session() { return *m_session; }
    DataStoreApplet& store() { return m_fixture.store; }
    // What the table layout needs besides a file: room for its table's write buffer.
    u32 tableRoom() const { return m_configuration.layout == 2 ? TABLE_SIZE : 0; }

    u16 uniform(u16 low, u16 high) { return std::uniform_int_distribution<u16>(low, high)(m_random); }
    bool coin() { return uniform(0, 1) == 1; }
    bytes randomData(std::size_t n) {
        bytes out(n);
        for (u8& b : out) b = static_cast<u8>(uniform(0, 255));
        return out;
    }

    // Mostly smaller than the table, sometimes larger: a larger file can be stored anew
    // where the table still fits.
    u16 fileSize() {
        return uniform(0, 4) == 0 ? uniform(TABLE_SIZE + 1, LARGE_FILE) : uniform(SMALLEST_FILE, SMALL_FILE);
    }

    // A file the model may show (or may not show); any file when there is none.
    Place pickFile(bool present) {
        std::vector<Place> all;
        std::vector<Place> candidates;
        for (const auto& entry : m_model) {
            if (isFolder(entry.first)) continue;
            all.push_back(entry.first);
            const Possible& p = entry.second;
            if (std::any_of(p.begin(), p.end(), [&](const Content& c) { return c.has_value() == present; }))
                candidates.push_back(entry.first);
        }
        if (candidates.empty() || uniform(0, 9) == 0) candidates = all;
        return candidates[uniform(0, static_cast<u16>(candidates.size() - 1))];
    }

    bool surely(const Place& place, bool present) {
        const Possible& p = m_model[place];
        return std::all_of(p.begin(), p.end(), [&](const Content& c) { return c.has_value() == present; });
    }

    static path full(const Place& place) {
        path p = BASE;
        p.insert(p.end(), place.begin(), place.end());
        return p;
    }

    void violation(const std::string& what) {
        if (m_violation.empty()) m_violation = what;
    }

    void setUp() {
        m_session = std::make_unique<Session>(*m_fixture.card, m_configuration.layout);
        FileCreatePath(session().adapter(), full({KEPT_CONTAINER}), CFileInfo(2, 0, 0, 0));
        if (coin()) {
            FileCreatePath(session().adapter(), full({SECOND_CONTAINER}), CFileInfo(2, 0, 0, 0));
            m_model[{SECOND_CONTAINER}] = {bytes()};
        }
        const u16 files = uniform(2, 4);
        for (u16 i = 0; i < files; ++i) {
            const Place place = pickFile(false);
            if (!surely(place, false) || !surely({place.front()}, true)) continue;
            const bytes data = randomData(fileSize());
            storeFile(session(), full(place), data, coin());
            m_model[place] = {data};
        }
        // Little room: sometimes enough for the table's buffer, often not.
        const u16 room = uniform(200, 4500);
        store().setCapacity(store().capacity() - store().freeMemory() + room);
        m_story.step("set up: " + describeModel() + ", " + std::to_string(room) + " bytes free");
        reopen();
    }

    std::string describeModel() const {
        std::string out;
        for (const auto& entry : m_model)
            if (entry.second.front())
                out += (out.empty() ? "" : ", ") + nameOf(entry.first) + " " + describe(entry.second.front());
        return out;
    }

    static void walk(Session& s, const Place& place, View& view) {
        s.fs().select(full(place));
        const std::vector<u16> files = s.fs().list(1);
        const std::vector<u16> folders = s.fs().list(2);
        for (u16 fid : files) view[under(place, fid)] = readFile(s, full(under(place, fid)));
        for (u16 fid : folders) {
            view[under(place, fid)] = bytes();
            walk(s, under(place, fid), view);
        }
    }

    std::optional<View> viewOf(Session& s, std::string& error) {
        View view;
        try {
            walk(s, {}, view);
        } catch (const IException& e) {
            error = "raised " + hexCode(e.code());
            return std::nullopt;
        } catch (const simcards::TransportFailure&) {
            error = "transport broken";
            return std::nullopt;
        }
        return view;
    }

    // What each place shows must be what the model allows there, and a place the model has
    // nothing for shows nothing. A fresh opening fixes what each place holds.
    void compare(const View& view, const std::string& seen, bool fixes) {
        for (const auto& shown : view)
            if (m_model.count(shown.first) == 0) violation(seen + " shows " + nameOf(shown.first) + ", never created");
        for (auto& entry : m_model) {
            const auto shown = view.find(entry.first);
            const Content c = shown == view.end() ? Content() : Content(shown->second);
            Possible& possible = entry.second;
            if (!holds(possible, c)) {
                std::string what = seen + " shows " + nameOf(entry.first) + " as " + describe(c) + ", the model has " +
                                   describe(possible);
                for (const auto& other : m_model)
                    if (other.first != entry.first && c && !c->empty() && holds(other.second, c))
                        what += " (that is " + nameOf(other.first) + "'s data)";
                violation(what);
            }
            if (fixes) possible = {c};
        }
    }

    // What the current session shows, against the model.
    void check(const std::string& seen, bool fixes) {
        std::string error;
        const std::optional<View> view = viewOf(session(), error);
        if (!view) {
            violation(seen + " cannot show what it holds: " + error);
            return;
        }
        compare(*view, seen, fixes);
    }

    void reopen() {
        m_session.reset();
        m_session = std::make_unique<Session>(*m_fixture.card, m_configuration.layout);
        check("a fresh opening", true);
        oneObjectPerName();
    }

    // The names the card gives its objects: in the label layout an object's label (its
    // folder's handle and its FID's key byte); in the table layout what any table object gives
    // the object's handle.
    std::multimap<std::pair<u16, u16>, u16> namesOnCard() const {
        std::multimap<std::pair<u16, u16>, u16> names;
        const auto& objects = m_fixture.store.objects();
        if (m_configuration.layout == 1) {
            for (const auto& o : objects) names.emplace(std::make_pair(o.second.label, u16{0}), o.first);
            return names;
        }
        for (const auto& o : objects) {
            if (o.second.label != OBJECT_LABEL || o.first >= TABLE_SIZE / 4) continue;
            std::set<std::pair<u16, u16>> given;
            for (const auto& t : objects) {
                const bytes& table = t.second.content;
                if (t.second.label != TABLE_LABEL || table.size() != TABLE_SIZE) continue;
                const std::size_t at = o.first * 4u;
                const u16 parent = static_cast<u16>(table[at] | table[at + 1] << 8);
                const u16 fid = static_cast<u16>(table[at + 2] | table[at + 3] << 8);
                if (parent != 0 || fid != 0) given.emplace(parent, fid);
            }
            for (const auto& name : given) names.emplace(name, o.first);
        }
        return names;
    }

    // Two objects under one name: a new opening shows one of them, and the other comes back
    // when that one goes.
    void oneObjectPerName() {
        const auto names = namesOnCard();
        for (auto it = names.begin(); it != names.end(); it = names.upper_bound(it->first)) {
            if (names.count(it->first) < 2) continue;
            std::ostringstream what;
            what << "the card holds two objects for one name: handles";
            for (auto same = names.equal_range(it->first); same.first != same.second; ++same.first)
                what << " " << same.first->second;
            violation(what.str());
        }
    }

    Outcome call(const std::function<void()>& body) {
        const Outcome o = runCall(*m_fixture.card, m_faults, m_inCall, m_callCommands, body);
        m_story.outcome(o.text());
        // A failed return from the application manager leaves the card there.
        if (!o.ok()) session().reselect();
        return o;
    }

    // Whether the call reached the card with a command that begins with `prefix` (and, when
    // `answer` is given, was answered that).
    bool sent(const Outcome& o, const bytes& prefix, const std::optional<bytes>& answer = std::nullopt) const {
        const auto& log = m_fixture.card->log();
        for (std::size_t n = o.first; n < o.end; ++n) {
            const simcards::Exchange& e = log[n - 1];
            if (e.threw || e.command.size() < prefix.size()) continue;
            if (std::equal(prefix.begin(), prefix.end(), e.command.begin()) && (!answer || e.answer == *answer))
                return true;
        }
        return false;
    }

    // Whether the card answered 6F00 to the OPEN WRITE BUFFER of a rewrite of `size` bytes:
    // the object was then deleted to be stored anew.
    bool storedAnew(const Outcome& o, u16 size) const {
        return sent(o, {0x80, 0x20, 0x10, 0x00, 0x02, static_cast<u8>(size >> 8), static_cast<u8>(size)},
                    bytes{0x6F, 0x00});
    }

    // The size of the file as the session shows it; none when it shows no such file.
    std::optional<u16> sizeShown(const Place& place) {
        try {
            session().fs().select(full(place));
            return session().fs().info().size;
        } catch (const IException&) {
            return std::nullopt;
        }
    }

    void step() {
        const u16 kind = uniform(0, 19);
        if (kind < 4) {
            create();
        } else if (kind < 5) {
            createContainer();
        } else if (kind < 10) {
            write(true);
        } else if (kind < 12) {
            write(false);
        } else if (kind < 15) {
            remove(pickFile(true));
        } else if (kind < 16) {
            remove({SECOND_CONTAINER});
        } else {
            m_story.step("reopen");
            reopen();
            return;
        }
        if (m_violation.empty()) check("the session", false);
    }

    // A new file holds what the card puts into a fresh buffer; a new folder shows as such.
    void created(const Place& place, const Content& made, u32 size, const std::function<void()>& body) {
        const u32 free = store().freeMemory();
        const bool inPlace = isFolder(place) || surely({place.front()}, true);
        const bool expected = surely(place, false) && inPlace && free >= size + tableRoom();
        const Outcome o = call(body);
        Possible& possible = m_model[place];
        if (o.ok()) {
            possible = {made};
        } else if (sent(o, COMMIT_AS_NEW)) {
            admit(possible, made);
        }
        if (!o.ok() && !o.faultMet && expected) violation("a create with room for the object and the table failed");
    }

    void create() {
        const Place place = pickFile(false);
        const u16 size = fileSize();
        const bool isPrivate = coin();
        m_story.step("create " + nameOf(place) + " of " + std::to_string(size) + " bytes" +
                     (isPrivate ? ", private" : "") + " (" + std::to_string(store().freeMemory()) + " free)");
        created(place, bytes(size, 0), size,
                [&] { session().createFile(full({place.front()}), place.back(), size, isPrivate); });
    }

    void createContainer() {
        const Place place = {SECOND_CONTAINER};
        m_story.step("create " + nameOf(place) + " (" + std::to_string(store().freeMemory()) + " free)");
        created(place, bytes(), 0, [&] {
            session().fs().select(BASE);
            session().fs().create(SECOND_CONTAINER, CFileInfo(2, 0, 0, 0));
        });
    }

    void write(bool whole) {
        const Place place = pickFile(true);
        const std::optional<u16> size = sizeShown(place);
        if (!size || *size == 0) {
            m_story.step("write " + nameOf(place) + ": not shown, left out");
            return;
        }
        const u16 offset = whole ? 0 : uniform(0, static_cast<u16>(*size - 1));
        const u16 length = whole ? *size : uniform(1, std::min<u16>(LARGEST_PIECE, static_cast<u16>(*size - offset)));
        const bytes data = randomData(length);
        const u32 free = store().freeMemory();
        m_story.step("write " + std::to_string(length) + " bytes at " + std::to_string(offset) + " of " +
                     nameOf(place) + " (" + std::to_string(*size) + " bytes, " + std::to_string(free) + " free)");
        const Outcome o = call([&] { session().write(full(place), data, offset); });

        Possible& possible = m_model[place];
        const bool surelyPresent = std::all_of(possible.begin(), possible.end(), [](const Content& c) { return c.has_value(); });
        Possible written;
        for (const Content& c : possible) {
            if (!c || c->size() != *size) continue;
            bytes next = *c;
            std::copy(data.begin(), data.end(), next.begin() + offset);
            admit(written, next);
        }
        if (written.empty()) {
            violation("the session shows " + nameOf(place) + " of " + std::to_string(*size) + " bytes, the model has " +
                      describe(possible));
            return;
        }
        if (o.ok()) {
            possible = written;
        } else {
            for (const Content& c : written) admit(possible, c);
            // The rewrite deleted the object to store it anew, and a later step failed.
            if (storedAnew(o, *size)) admit(possible, Content());
        }
        if (!o.ok() && !o.faultMet && surelyPresent && free >= *size + tableRoom())
            violation("a write with room for a second copy and the table failed");
    }

    void remove(const Place& place) {
        const std::optional<u16> size = sizeShown(place);
        const u32 free = store().freeMemory();
        m_story.step("remove " + nameOf(place) + " (" + std::to_string(free) + " free)");
        const Outcome o = call([&] {
            session().fs().select(full(place));
            session().fs().remove();
        });
        Possible& possible = m_model[place];
        if (o.ok())
            possible = {Content()};
        else if (sent(o, DELETE_OBJECT))
            admit(possible, Content());
        // Whatever the remove answered, its object left the card and its room is free.
        if (size && !o.faultMet && store().freeMemory() < free + *size)
            violation("a remove did not free the file's room");
    }

    const Configuration m_configuration;
    std::mt19937 m_random;
    PlacedFaults m_faults;
    bool m_inCall = false;
    SequenceStory m_story;
    Fixture m_fixture;
    std::unique_ptr<Session> m_session;
    std::map<Place, Possible> m_model;
    std::vector<std::size_t> m_callCommands;
    std::string m_violation;
};

void runSequences(const Configuration& configuration) {
    std::size_t failed = 0;
    std::size_t runs = 0;
    const auto judge = [&](const SequenceRun& r) {
        ++runs;
        const std::string failure = r.failure();
        if (failure.empty()) return;
        if (failed++ < STORIES_SHOWN) ADD_FAILURE() << failure;
    };
    const std::vector<std::uint32_t> seeds = sequenceSeeds(CI_SEEDS);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::uint32_t seed = seeds[i];
        SequenceRun dry(configuration, seed);
        dry.run();
        judge(dry);
        std::mt19937 faultRandom(seed ^ 0x5EEDu);
        const CardFault fault = pickFaultAmong(faultRandom, dry.callCommands(), INJECTED);
        SequenceRun faulty(configuration, seed, {fault}, dry.callCommands());
        faulty.run();
        judge(faulty);
        if (i % TWO_FAULT_SHARE != 0) continue;
        std::mt19937 faultsRandom(seed ^ 0x2FA17u);
        const std::vector<CardFault> faults = pickFaultsAmong(faultsRandom, dry.callCommands(), 2, INJECTED);
        SequenceRun twice(configuration, seed, faults, dry.callCommands());
        twice.run();
        judge(twice);
    }
    EXPECT_EQ(failed, 0u) << configuration.name << ": " << failed << " of " << runs << " sequences broke the model";
}

}  // namespace

TEST(DataStoreSequences, LabelLayoutKeepsEveryFileOldOrNew) {
    runSequences({1, HandlePolicy::Sequential, "label layout, sequential handles"});
    runSequences({1, HandlePolicy::ReuseFreed, "label layout, handles reused"});
}

TEST(DataStoreSequences, TableLayoutKeepsEveryFileOldOrNew) {
    runSequences({2, HandlePolicy::Sequential, "table layout, sequential handles"});
    runSequences({2, HandlePolicy::ReuseFreed, "table layout, handles reused"});
}
