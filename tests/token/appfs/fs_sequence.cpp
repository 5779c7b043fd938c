#include "fs_sequence.h"

#include <algorithm>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/raised.h"

namespace fs_testing {

using namespace libapdu;
using namespace testing_support;

namespace {

constexpr std::size_t STEPS = 36;
// The share of steps, in percent, that go to the token's other facets (PIN, information,
// label); the share right after the token's own select, where a call that relies on the select
// may come next; and the share for a token that has not asked them anything since it was
// opened.
constexpr u16 FACET_SHARE = 20;
constexpr u16 AFTER_SELECT_FACET_SHARE = 40;
constexpr u16 UNASKED_FACET_SHARE = 45;
// What a facet raises for an operation its family does not offer.
constexpr int NOT_OFFERED = 0xFACE;
// What a PIN facet tells for tries it cannot read.
constexpr u8 TRIES_UNTOLD = 0xFF;
// The container root the provider uses; the sequence's tree lies below it.
const path BASE = {0xE00E, 0x0B00};
// Few names, so that creates meet names already taken and removes meet names already gone.
const u16 FOLDER_NAMES[] = {0xCC01, 0xCC02};
const u16 FILE_NAMES[] = {0xF001, 0xF002, 0xF003};
// A file of the set-up that no call names: whatever a call does, it must read back as written.
const u16 KEEPER = 0xF007;
constexpr u16 KEEPER_SIZE = 8;
// Folders go at most this deep below BASE.
constexpr std::size_t FOLDER_DEPTH = 2;
// One command carries any range of these files, in every family's chunks: a call that fails
// part-way never leaves a file half written.
constexpr u16 LARGEST_FILE = 48;
constexpr u16 NOT_FOUND = 0x6A82;
// A tree that a card shows deeper than the sequence ever made it is not walked further.
constexpr std::size_t DEEPEST_WALK = FOLDER_DEPTH + 3;

// A place below BASE; empty for BASE itself. Its last name tells a folder from a file.
using Place = path;

struct Node {
    bool folder = false;
    bytes data;
    bool operator==(const Node& o) const { return folder == o.folder && data == o.data; }
};
// The card's tree below BASE, as a new token shows it.
using Tree = std::map<Place, Node>;
using Seen = std::optional<Node>;

bool namesFolder(const Place& p) {
    return p.empty() ||
           std::find(std::begin(FOLDER_NAMES), std::end(FOLDER_NAMES), p.back()) !=
               std::end(FOLDER_NAMES);
}

Place under(Place p, u16 fid) {
    p.push_back(fid);
    return p;
}

bool isBelow(const Place& p, const Place& folder) {
    return p.size() > folder.size() && std::equal(folder.begin(), folder.end(), p.begin());
}

path full(const Place& p) {
    path f = BASE;
    f.insert(f.end(), p.begin(), p.end());
    return f;
}

std::string hexCode(int code) {
    std::ostringstream out;
    out << std::hex << code;
    return out.str();
}

std::string nameOf(const Place& p) {
    if (p.empty()) return "the base";
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (std::size_t i = 0; i < p.size(); ++i) out << (i == 0 ? "" : "/") << p[i];
    return out.str();
}

std::string describe(const bytes& data) {
    std::ostringstream out;
    out << data.size() << " bytes [";
    for (std::size_t i = 0; i < std::min<std::size_t>(data.size(), 6); ++i)
        out << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(data[i]);
    out << (data.size() > 6 ? "..]" : "]");
    return out.str();
}

std::string both(const std::string& one, const std::string& other) {
    return one + (one.empty() || other.empty() ? "" : "; ") + other;
}

std::string describe(const Seen& s) {
    if (!s) return "nothing";
    return s->folder ? "a folder" : "a file of " + describe(s->data);
}

Seen lookup(const Tree& t, const Place& p) {
    const auto it = t.find(p);
    return it == t.end() ? Seen() : Seen(it->second);
}

// Every place the sequence may name: the folders down to FOLDER_DEPTH, and the files in each.
std::vector<Place> allPlaces() {
    std::vector<Place> folders = {{}};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (folders[i].size() >= FOLDER_DEPTH) continue;
        for (u16 fid : FOLDER_NAMES) folders.push_back(under(folders[i], fid));
    }
    std::vector<Place> places = folders;
    for (const Place& folder : folders)
        for (u16 fid : FILE_NAMES) places.push_back(under(folder, fid));
    return places;
}

// How a token stands towards its selection, as the model sees it.
enum class Standing {
    // Its last successful select stands: a valid call must succeed there.
    Known,
    // A failed call (or one that met the fault) came since: a call may be refused, and one
    // that succeeds acts at the last successful select.
    Uncertain,
    // Forgotten, or a select failed otherwise than by "not found", or the card was moved by the
    // facet itself: refused with nothing sent until a select succeeds, or on a family that
    // selects again, acted on at the last successful select.
    Unknown,
};

// One token over the shared card, and what the model knows of it.
struct Party {
    char name;
    std::unique_ptr<IToken> token;
    // Someone else had the card since this token's last call.
    bool cardMoved = false;
    Standing standing = Standing::Unknown;
    std::string why = "nothing selected yet";
    // What the last successful select named.
    std::optional<Place> selected;
    // A remove succeeded: the families differ in where that leaves them, so a select comes next.
    bool mustSelect = false;
    // One of its calls met the fault since it last forgot the card: an answer lost there (an
    // empty listing of the store, say) may stay with the facet until then, so its calls may
    // be refused.
    bool faultSeen = false;
    // Where folders live in memory: whether the facet holds its catalogue, and what it holds.
    bool built = false;
    std::set<Place> folders;
    std::set<Place> files;
    // The folders in memory alone when the card was forgotten, for the next build.
    std::set<Place> kept;
    // Its PIN facet selected the user PIN since the token last forgot the card: a login may go
    // without a select of its own.
    bool pinSelected = false;
    // One of its PIN, information or label calls met the fault: what a lost answer left there
    // (the FIPS flag, the PIN paths, the login type) may stay for the token's life, so those
    // calls may fail, and it logs in only once a new token has taken its place.
    bool facetsSuspect = false;
    // Opened since its last PIN, information or label question: the next one reads the card.
    bool unasked = true;
    // Its last step was a select that succeeded.
    bool justSelected = false;
};

using Outcome = CallOutcome;

// A call that acts on the token's selection, and what the model makes of it.
struct Acting {
    enum Kind { Create, Write, Remove, Look } kind;
    std::string what;
    std::function<void()> body;
    // The card once the call acted at the caller's selection; none where it cannot succeed
    // there (nothing selected of that name, or a name already taken).
    std::optional<Tree> after;
    // The model holds the call valid at the caller's selection.
    bool valid = false;
    // A refusal is no fault even where the call is valid (a folder that still holds objects).
    bool mayBeRefused = false;
    // On success: what its answer got wrong, empty when nothing.
    std::function<std::string()> answer;
    // On success, the folders and files in the caller's memory (folders in memory only).
    std::function<void(Party&)> remember;
};

class FsSequenceRun {
public:
    FsSequenceRun(const SequenceFamily& family, std::uint32_t seed, const CardFault& fault,
                  const std::vector<std::size_t>& operationCommands)
        : m_family(family),
          m_random(seed),
          m_fault(fault),
          m_faults(std::vector<CardFault>{fault}, operationCommands),
          m_story(family.name, seed),
          m_card(simcards::makeCard(family.card.card)),
          m_places(allPlaces()) {
        m_parties[0].name = 'A';
        m_parties[1].name = 'B';
    }

    SequenceResult run() {
        setUp();
        if (m_violation.empty()) {
            m_faults.arm(*m_card, [this] { return m_inCall; });
            for (std::size_t i = 0; i < STEPS && m_violation.empty(); ++i) step();
        }
        if (m_violation.empty()) {
            const Tree now = m_tree;
            check(now, now, "at the end, a new token", nullptr);
        } else {
            showCard();
        }
        m_story.setFaults(m_faults.met());
        SequenceResult result;
        // Without a fault the story shows the commands of the last call before the violation.
        if (!m_violation.empty()) {
            result.failure = m_violation + "\n" + m_story.text(*m_card, m_focus);
            result.accepted = m_accepted;
        }
        result.operationCommands = m_callCommands;
        return result;
    }

private:
    // ---- the random choices

    u16 uniform(u16 low, u16 high) {
        return std::uniform_int_distribution<u16>(low, high)(m_random);
    }
    bool chance(u16 percent) { return uniform(0, 99) < percent; }
    template <class T>
    const T& oneOf(const std::vector<T>& items) {
        return items[uniform(0, static_cast<u16>(items.size() - 1))];
    }
    bytes randomData(std::size_t n) {
        bytes out(n);
        for (u8& b : out) b = static_cast<u8>(uniform(0, 255));
        return out;
    }

    // ---- what each token shows

    // Whether the folder shows: in the caller's memory where folders live there, or on the
    // card; for a new token (no party) where folders live in memory, when a file lies below.
    bool folderShown(const Party* party, const Place& folder) const {
        return folderShown(party ? &party->folders : nullptr, folder);
    }
    bool folderShown(const std::set<Place>* memory, const Place& folder) const {
        if (folder.empty()) return true;
        if (!m_family.foldersInMemory) {
            const auto it = m_tree.find(folder);
            return it != m_tree.end() && it->second.folder;
        }
        if (memory) return memory->count(folder) != 0;
        return std::any_of(m_tree.begin(), m_tree.end(),
                           [&](const auto& e) { return isBelow(e.first, folder); });
    }
    bool shown(const Party* party, const Place& p) const {
        return shown(party ? &party->folders : nullptr, p);
    }
    bool shown(const std::set<Place>* memory, const Place& p) const {
        if (namesFolder(p)) return folderShown(memory, p);
        const auto it = m_tree.find(p);
        return it != m_tree.end() && !it->second.folder;
    }
    // The names of the folder's children of that kind (1 files, 2 folders), in order.
    std::vector<u16> children(const Party* party, const Place& folder, u8 kind) const {
        std::vector<u16> names;
        if (kind == 2) {
            for (u16 fid : FOLDER_NAMES)
                if (folder.size() < FOLDER_DEPTH && folderShown(party, under(folder, fid)))
                    names.push_back(fid);
            return names;
        }
        for (const auto& e : m_tree)
            if (!e.second.folder && e.first.size() == folder.size() + 1 && isBelow(e.first, folder))
                names.push_back(e.first.back());
        return names;
    }
    // The tree a new token shows for the card `t`.
    Tree asNewTokenShows(const Tree& t) const {
        if (!m_family.foldersInMemory) return t;
        Tree shown = t;
        for (const auto& e : t)
            for (Place p = e.first; p.size() > 1;) {
                p.pop_back();
                shown[p] = Node{true, {}};
            }
        return shown;
    }

    // The catalogue a facet with folders in memory builds at its first select: the folders
    // the card's files pass through, and those it kept in memory alone.
    void build(Party& party) {
        if (!m_family.foldersInMemory || party.built) return;
        party.folders = foldersBuilt(party);
        party.files.clear();
        for (const auto& e : m_tree) party.files.insert(e.first);
        party.kept.clear();
        party.built = true;
    }
    // The folders the party's facet holds once it has built its catalogue.
    std::set<Place> foldersBuilt(const Party& party) const {
        if (party.built) return party.folders;
        std::set<Place> folders = party.kept;
        for (const auto& e : asNewTokenShows(m_tree))
            if (e.second.folder) folders.insert(e.first);
        return folders;
    }
    // What such a facet keeps when it forgets the card: the folders no file of its catalogue
    // lies below, with the folders above them.
    void keepFoldersInMemory(Party& party) {
        if (!m_family.foldersInMemory || !party.built) return;
        party.kept.clear();
        for (const Place& folder : party.folders) {
            const bool holdsFile = std::any_of(party.files.begin(), party.files.end(),
                                               [&](const Place& f) { return isBelow(f, folder); });
            if (holdsFile) continue;
            for (Place p = folder; !p.empty(); p.pop_back()) party.kept.insert(p);
        }
        party.built = false;
    }

    // ---- calls

    void violation(const std::string& what) {
        if (!m_violation.empty()) return;
        m_violation = what;
        m_focus = m_lastCallCommand;
    }

    // `fileSystem`: a call of the file-system facet, whose lost answers may stay with the
    // facet until it forgets the card; the other facets answer for theirs themselves.
    Outcome call(Party& party, const std::function<void()>& body, bool fileSystem = true) {
        const Outcome o = runCall(*m_card, m_faults, m_inCall, m_callCommands, body);
        if (o.sent() != 0) m_lastCallCommand = o.end - 1;
        if (o.faultMet && fileSystem) party.faultSeen = true;
        std::string sent = o.sent() == 0 ? "nothing sent"
                                         : "commands " + std::to_string(o.first) + "-" +
                                               std::to_string(o.end - 1);
        m_story.outcome(o.text() + " (" + sent + (o.faultMet ? ", met the fault" : "") + ")");
        for (Party& other : m_parties)
            if (&other != &party) other.cardMoved = true;
        return o;
    }

    // The token takes the card's turn: when someone else had the card since its last call, it
    // forgets what it read of it, as the bridge has it do.
    std::string turn(Party& party) {
        if (!party.cardMoved) return "";
        party.cardMoved = false;
        party.faultSeen = false;
        party.token->forgetCard();
        party.pinSelected = false;
        keepFoldersInMemory(party);
        party.standing = Standing::Unknown;
        party.why = "the card was forgotten";
        return " (forgets the card first)";
    }

    // ---- set-up and checks

    // A new token on the card, outside the calls a fault may meet. Its start-up moves the
    // card, and on some families ends the card's login.
    std::unique_ptr<IToken> open() {
        std::unique_ptr<IToken> token = openToken(*m_card, m_family.card);
        if (m_family.layout != 0) token->switchToFileSystem(m_family.layout);
        if (m_family.openingEndsLogin) m_login = Login::Out;
        return token;
    }

    // The party goes on with a new token, which has read nothing of the card: its first PIN,
    // information or label question reads what the token keeps (the FIPS flag, the PIN paths,
    // the login type), and it has nothing selected.
    bool reopen(Party& party) {
        try {
            party.token = open();
        } catch (const IException& e) {
            violation(std::string(1, party.name) + " cannot open a new token: raised " +
                      hexCode(e.code()));
            return false;
        }
        for (Party& other : m_parties)
            if (&other != &party) other.cardMoved = true;
        party.cardMoved = false;
        party.standing = Standing::Unknown;
        party.why = "a new token";
        party.selected.reset();
        party.mustSelect = false;
        party.faultSeen = false;
        party.built = false;
        party.folders.clear();
        party.files.clear();
        party.kept.clear();
        party.pinSelected = false;
        party.facetsSuspect = false;
        party.unasked = true;
        return true;
    }

    // The sequence's tree starts with the keeper in BASE and a few folders and files made by
    // A, outside the calls a fault may meet.
    void setUp() {
        try {
            for (Party& party : m_parties) party.token = open();
            Party& a = m_parties[0];
            login(*a.token, m_family.card);
            a.unasked = false;
            m_login = Login::In;
            const CAdapter adapter = TokenToAdapter(a.token.get());
            m_folderInfo = FileMakeDirInfo(adapter);
            m_fileInfo = FileMakeFileInfo(adapter, 1, false);
            FileCreatePath(adapter, full({}), m_folderInfo);
            a.built = true;
            made(a, {KEEPER}, KEEPER_SIZE);
            const u16 objects = uniform(2, 6);
            for (u16 i = 0; i < objects; ++i) {
                const Place& p = oneOf(m_places);
                if (p.empty() || shown(&a, p) || !folderShown(&a, Place(p.begin(), p.end() - 1)))
                    continue;
                made(a, p, namesFolder(p) ? 0 : uniform(1, LARGEST_FILE));
            }
        } catch (const IException& e) {
            violation("the set-up raised " + hexCode(e.code()));
            return;
        }
        std::string tree;
        for (const auto& e : m_tree) tree += (tree.empty() ? "" : ", ") + nameOf(e.first);
        for (const Place& f : m_parties[0].folders)
            if (m_tree.count(f) == 0) tree += (tree.empty() ? "" : ", ") + nameOf(f);
        m_story.step("set up by A: " + tree);
        const Tree now = m_tree;
        check(now, now, "after the set-up, a new token", nullptr);
    }

    void made(Party& a, const Place& p, u16 size) {
        IAppFS& fs = *a.token->fs();
        fs.select(full(Place(p.begin(), p.end() - 1)));
        if (namesFolder(p)) {
            fs.create(p.back(), m_folderInfo);
            a.folders.insert(p);
            if (!m_family.foldersInMemory) m_tree[p] = Node{true, {}};
            return;
        }
        fs.create(p.back(), fileInfo(size));
        const bytes data = randomData(size);
        fs.select(full(p));
        fs.write(data, 0);
        a.files.insert(p);
        m_tree[p] = Node{false, data};
    }

    CFileInfo fileInfo(u16 size) const {
        CFileInfo info = m_fileInfo;
        info.size = size;
        return info;
    }

    // The whole tree below BASE, as the token's facet shows it.
    static void walk(IAppFS& fs, const Place& folder, Tree& out) {
        fs.select(full(folder));
        const std::vector<u16> files = fs.list(1);
        const std::vector<u16> folders = fs.list(2);
        for (u16 fid : files) {
            const Place p = under(folder, fid);
            fs.select(full(p));
            bytes data(fs.info().size);
            fs.read(data, 0);
            out[p] = Node{false, data};
        }
        for (u16 fid : folders) {
            const Place p = under(folder, fid);
            out[p] = Node{true, {}};
            if (p.size() < DEEPEST_WALK) walk(fs, p, out);
        }
    }

    // A new token reads the whole tree, which must be what the model holds; a place that the
    // last call named may show what it held before the call (`before`) or after (`after`).
    // What the new token shows becomes the model; its label must be the model's too. The new
    // token had the card: both parties forget it, and A logs in again, as the new token's
    // opening may have ended the login, which also tells whether the user PIN is unharmed.
    void check(const Tree& before, const Tree& after, const std::string& who, Party* caller) {
        m_checkDue = false;
        m_story.step("(" + who + " reads the card)");
        Tree seen;
        std::string error;
        std::string label;
        try {
            std::unique_ptr<IToken> fresh = open();
            walk(*fresh->fs(), {}, seen);
            if (m_family.keepsLabel) label = labelOutcome(*fresh);
        } catch (const IException& e) {
            error = "raised " + hexCode(e.code());
        } catch (const simcards::TransportFailure&) {
            error = "transport broken";
        }
        for (Party& party : m_parties) party.cardMoved = true;
        if (!error.empty()) {
            violation(who + " cannot read the card: " + error);
            return;
        }
        const std::string wrong =
            differences(seen, asNewTokenShows(before), asNewTokenShows(after));
        if (!wrong.empty()) violation(who + " does not read what the model holds:" + wrong);
        if (m_family.keepsLabel) judgeLabel(label, who + " reads the label");
        m_tree.clear();
        for (const auto& e : seen)
            if (!m_family.foldersInMemory || !e.second.folder) m_tree.insert(e);
        if (caller && caller->built) {
            caller->files.clear();
            for (const auto& e : m_tree) caller->files.insert(e.first);
        }
        logInAgain(who);
    }

    // A selects the user PIN, whose tries must be full (or one short where a presentation
    // met the fault), logs in with it, and selects it again: the tries the card keeps must
    // be full now. A token whose facets may keep what a lost answer left makes way for a
    // new one first.
    void logInAgain(const std::string& who) {
        Party& a = m_parties[0];
        if (a.facetsSuspect) {
            m_story.step("(A opens a new token: its own may keep what the fault left)");
            if (!reopen(a)) return;
        }
        const std::string pin = m_family.card.userPin;
        try {
            IAppPin& facet = *a.token->pin();
            facet.select(facet.pathUser());
            const CPinInfo found = facet.info();
            const std::string before =
                both(judgeTries(found, m_triesMayBeShort), judgeLogin(found));
            if (!before.empty())
                violation("A logs in again (" + who + " read the card): before, " + before);
            facet.login(bytes(pin.begin(), pin.end()));
            m_login = Login::In;
            facet.select(facet.pathUser());
            const CPinInfo now = facet.info();
            const std::string after = both(judgeTries(now, false), judgeLogin(now));
            if (!after.empty())
                violation("A logs in again (" + who + " read the card): after, " + after);
        } catch (const IException& e) {
            violation("A cannot log in again after " + who + ": raised " + hexCode(e.code()));
            return;
        }
        a.unasked = false;
        m_triesMayBeShort = false;
    }

    std::string differences(const Tree& seen, const Tree& before, const Tree& after) const {
        std::set<Place> places;
        for (const Tree* t : {&seen, &before, &after})
            for (const auto& e : *t) places.insert(e.first);
        std::string out;
        for (const Place& p : places) {
            const Seen s = lookup(seen, p);
            const Seen b = lookup(before, p);
            const Seen a = lookup(after, p);
            if (s == b || s == a) continue;
            out += "\n    " + nameOf(p) + " shows as " + describe(s) + ", the model has " +
                   describe(b) + (a == b ? "" : " or " + describe(a));
            if (s && !s->folder)
                for (const auto& e : before)
                    if (e.first != p && !e.second.folder && e.second.data == s->data)
                        out += " (that is " + nameOf(e.first) + "'s content)";
        }
        return out;
    }

    // After a failure, what a new token shows against the model, for the story.
    void showCard() {
        Tree seen;
        try {
            std::unique_ptr<IToken> fresh = open();
            walk(*fresh->fs(), {}, seen);
        } catch (...) {
            m_violation += "\n  (a new token could not read the card)";
            return;
        }
        const Tree model = asNewTokenShows(m_tree);
        const std::string wrong = differences(seen, model, model);
        m_violation += wrong.empty() ? "\n  A new token reads the tree the model holds."
                                     : "\n  A new token reads, against the model:" + wrong;
    }

    // ---- the steps

    void step() {
        // The token that had the card keeps it a little more often than not, so that its own
        // calls follow one another (a select, another facet's question, the call that relies
        // on the select) without the other's turn making it forget the card in between.
        if (!chance(60)) m_turn = 1 - m_turn;
        Party& party = m_parties[m_turn];
        if (m_checkDue && party.name != m_checkDueAfter) {
            const Tree now = m_tree;
            check(now, now, "a new token", nullptr);
            if (!m_violation.empty()) return;
        }
        const std::string prefix = std::string(1, party.name) + turn(party) + ": ";
        const bool justSelected = party.justSelected;
        party.justSelected = false;
        if (chance(party.unasked    ? UNASKED_FACET_SHARE
                   : justSelected ? AFTER_SELECT_FACET_SHARE
                                  : FACET_SHARE))
            return facet(party, prefix);
        if (!party.selected || party.mustSelect) return select(party, prefix);
        const Place at = *party.selected;
        const u16 r = uniform(0, 99);
        // Where the selection is unknown, the calls are refused with nothing sent: one of them
        // tells as much as many, so such a token mostly selects.
        const bool refused = party.standing == Standing::Unknown && !m_family.selectsAgain;
        if (r < 25 || (refused && chance(50))) return select(party, prefix);
        if (namesFolder(at)) {
            if (r < 55) return create(party, prefix);
            if (r < 72) return list(party, prefix);
            if (r < 82 || at.empty()) return info(party, prefix);
            if (m_family.innerFoldersOutliveTheirFolder && !children(&party, at, 2).empty())
                return info(party, prefix);
            return remove(party, prefix);
        }
        if (r < 47) return write(party, prefix);
        if (r < 65) return read(party, prefix);
        if (r < 75) return info(party, prefix);
        if (r < 88) return remove(party, prefix);
        return create(party, prefix);
    }

    void select(Party& party, const std::string& prefix) {
        std::vector<Place> held;
        const std::set<Place> folders = foldersBuilt(party);
        for (const Place& p : m_places)
            if (shown(&folders, p)) held.push_back(p);
        const Place target = chance(70) && !held.empty() ? oneOf(held) : oneOf(m_places);
        m_story.step(prefix + "select " + nameOf(target));
        const bool faultSeen = party.faultSeen;
        const Outcome o = call(party, [&] { party.token->fs()->select(full(target)); });
        // The card's answer to a select (or to a listing the select reads the card's store or
        // catalogue from) that came back as a bare success, its data lost: the token takes it
        // for what the card told, which no family can tell from a real answer. It may be a
        // refusal's, so that the token believes itself where the card is not, or it shows a
        // store without what it lost.
        if (o.faultMet && m_fault.kind == FaultKind::AnswerLost && m_fault.sw == 0x9000)
            m_accepted = "a select, or a listing it reads, whose answer came back as a bare 9000 "
                         "(its data lost) is taken for what the card told";
        if (o.ok() || o.code == NOT_FOUND) build(party);
        const bool isHeld = shown(&party, target);
        const std::string who = std::string(1, party.name) + ": select of " + nameOf(target);
        if (o.ok()) {
            if (!isHeld && !o.faultMet)
                violation(who + " succeeded, but the model holds nothing there");
            party.selected = target;
            party.mustSelect = false;
            party.justSelected = true;
            party.standing = o.faultMet ? Standing::Uncertain : Standing::Known;
        } else {
            if (isHeld && !o.faultMet && !faultSeen)
                violation(who + ", which the model holds, " + o.text());
            const bool notFound = o.code == NOT_FOUND && !o.broken;
            if (notFound && !m_family.selectsAgain) {
                if (o.faultMet && party.standing == Standing::Known)
                    party.standing = Standing::Uncertain;
            } else {
                party.standing = Standing::Unknown;
                party.why = "the select of " + nameOf(target) + " " + o.text();
            }
        }
        if (o.faultMet || !o.ok()) checkLater(party);
    }

    // A call that failed (or met the fault) and cannot have changed anything: a new token
    // reads the card once the other party takes its turn (or at the end). Until then the
    // token goes on as it stands, so that what the failure left of its selection is used.
    void checkLater(const Party& party) {
        m_checkDue = true;
        m_checkDueAfter = party.name;
    }

    void act(Party& party, const Acting& a) {
        const Tree before = m_tree;
        m_story.step(a.what);
        const Outcome first = attempt(party, a);
        bool faultMet = first.faultMet;
        // A change that failed is sometimes tried again at once, as a caller would, on what
        // the failure left of the selection.
        if (!first.ok() && a.kind != Acting::Look && m_violation.empty() && chance(50)) {
            m_story.step(std::string(1, party.name) + ": the same again");
            faultMet = attempt(party, a).faultMet || faultMet;
        }
        if (first.ok() && !faultMet) return;
        // A change that may have been made (or half made) is read at once; anything else
        // when the other party takes its turn.
        if (a.kind != Acting::Look && (a.after || faultMet))
            check(before, a.after ? *a.after : before, "after that call, a new token", &party);
        else
            checkLater(party);
    }

    // One call of `a`, judged by where the party's selection stands; the party's standing
    // follows from how it ended.
    Outcome attempt(Party& party, const Acting& a) {
        const Standing standing = party.standing;
        const std::string why = party.why;
        const std::string where = nameOf(*party.selected);
        const bool faultSeen = party.faultSeen;
        const bool loggedIn = m_login == Login::In;
        const Outcome o = call(party, a.body);
        const bool forgotten = standing == Standing::Unknown && !m_family.selectsAgain;
        const std::string& who = a.what;
        if (o.ok()) {
            if (forgotten) {
                violation(who + " succeeded though the selection was unknown (" + why + ")");
            } else if (!a.after && !o.faultMet) {
                // The call that met the fault may have lost a refusal's answer.
                violation(who + " succeeded though nothing at " + where + " allows it");
            } else if (a.answer && !o.faultMet) {
                // The call that met the fault may have lost its answer's data: an empty
                // listing looks like an empty folder.
                const std::string wrong = a.answer();
                if (!wrong.empty())
                    violation(who + " succeeded with an answer from elsewhere: " + wrong);
            }
            if (a.after && !o.faultMet) {
                m_tree = *a.after;
                if (a.remember) a.remember(party);
            }
        } else {
            // While the card is logged out it may refuse what needs the user PIN.
            const bool needsLogin = a.kind != Acting::Look;
            const bool must = a.valid && !a.mayBeRefused && !(needsLogin && !loggedIn) &&
                              !o.faultMet && !faultSeen &&
                              (standing == Standing::Known ||
                               (standing == Standing::Unknown && m_family.selectsAgain));
            if (must)
                violation(who + " " + o.text() + ", though the model holds it valid at " + where);
            if (forgotten && o.sent() != 0)
                violation(who + " sent " + std::to_string(o.sent()) +
                          " commands though the selection was unknown (" + why + ")");
        }

        if (o.ok() && a.kind == Acting::Remove && m_family.changeMovesTheCard) {
            party.mustSelect = true;
            party.standing = Standing::Unknown;
            party.why = "the remove ended with its marker elsewhere on the card";
        } else if (o.ok() && a.kind == Acting::Remove) {
            party.mustSelect = true;
        } else if (o.ok() && a.kind == Acting::Create && m_family.changeMovesTheCard) {
            party.standing = Standing::Unknown;
            party.why = "the create ended with its marker elsewhere on the card";
        } else if (!o.ok() || o.faultMet) {
            if (standing != Standing::Unknown || m_family.selectsAgain)
                party.standing = Standing::Uncertain;
        } else if (standing == Standing::Unknown && m_family.selectsAgain) {
            party.standing = Standing::Known;
        }
        return o;
    }

    std::string intro(const Party& party, const std::string& prefix) const {
        std::string standing;
        switch (party.standing) {
        case Standing::Known:
            standing = "";
            break;
        case Standing::Uncertain:
            standing = " [after a failure]";
            break;
        case Standing::Unknown:
            standing = " [selection unknown]";
            break;
        }
        if (m_login != Login::In) standing += " [not logged in]";
        if (!party.selected) return prefix + "[nothing selected]" + standing + ": ";
        return prefix + "at " + nameOf(*party.selected) + standing + ": ";
    }

    void create(Party& party, const std::string& prefix) {
        // With a file selected, the card creates in the folder that holds it, or the facet
        // refuses: either will do.
        const Place at = *party.selected;
        const bool inFolder = namesFolder(at);
        const Place folder = inFolder ? at : Place(at.begin(), at.end() - 1);
        const bool makeFolder = folder.size() < FOLDER_DEPTH && chance(30);
        const std::vector<u16> names =
            makeFolder ? std::vector<u16>(std::begin(FOLDER_NAMES), std::end(FOLDER_NAMES))
                       : std::vector<u16>(std::begin(FILE_NAMES), std::end(FILE_NAMES));
        std::vector<u16> free;
        for (u16 fid : names)
            if (!shown(&party, under(folder, fid))) free.push_back(fid);
        const u16 fid = chance(70) && !free.empty() ? oneOf(free) : oneOf(names);
        const Place p = under(folder, fid);
        const u16 size = makeFolder ? 0 : uniform(1, LARGEST_FILE);
        const CFileInfo info = makeFolder ? m_folderInfo : fileInfo(size);

        Acting a;
        a.kind = Acting::Create;
        std::ostringstream what;
        what << intro(party, prefix) << "create " << (makeFolder ? "folder " : "file ") << std::hex
             << std::uppercase << fid << std::dec;
        if (!makeFolder) what << " of " << size << " bytes";
        if (!inFolder) what << " (in the file's folder)";
        a.what = what.str();
        a.body = [&party, fid, info] { party.token->fs()->create(fid, info); };
        const bool possible =
            folderShown(&party, folder) && !shown(&party, p) && (inFolder || shown(&party, at));
        a.valid = inFolder && possible;
        if (possible) {
            Tree after = m_tree;
            if (!makeFolder) after[p] = Node{false, bytes(size, m_family.fill)};
            else if (!m_family.foldersInMemory) after[p] = Node{true, {}};
            a.after = after;
            a.remember = [p, makeFolder](Party& who) {
                (makeFolder ? who.folders : who.files).insert(p);
            };
        }
        act(party, a);
    }

    // The file at the selection, when the model holds one there.
    std::optional<bytes> selectedFile(const Party& party) const {
        const auto it = m_tree.find(*party.selected);
        if (it == m_tree.end() || it->second.folder) return std::nullopt;
        return it->second.data;
    }

    // A range of the file, or a small one where the model holds no file.
    std::pair<u16, u16> range(const std::optional<bytes>& file) {
        const u16 size = file && !file->empty() ? static_cast<u16>(file->size()) : 8;
        const u16 offset = chance(40) ? 0 : uniform(0, static_cast<u16>(size - 1));
        const u16 length = uniform(1, static_cast<u16>(size - offset));
        return {offset, length};
    }

    void write(Party& party, const std::string& prefix) {
        const std::optional<bytes> file = selectedFile(party);
        const auto r = range(file);
        const bytes data = randomData(r.second);
        Acting a;
        a.kind = Acting::Write;
        a.what =
            intro(party, prefix) + "write " + describe(data) + " at " + std::to_string(r.first);
        a.body = [&party, data, r] { party.token->fs()->write(data, r.first); };
        a.valid = file.has_value();
        if (a.valid) {
            Tree after = m_tree;
            bytes& content = after[*party.selected].data;
            std::copy(data.begin(), data.end(), content.begin() + r.first);
            a.after = after;
        }
        act(party, a);
    }

    void read(Party& party, const std::string& prefix) {
        const std::optional<bytes> file = selectedFile(party);
        const auto r = range(file);
        auto buffer = std::make_shared<bytes>(r.second);
        Acting a;
        a.kind = Acting::Look;
        a.what = intro(party, prefix) + "read " + std::to_string(r.second) + " bytes at " +
                 std::to_string(r.first);
        a.body = [&party, buffer, r] { party.token->fs()->read(*buffer, r.first); };
        a.valid = file.has_value();
        if (a.valid) {
            a.after = m_tree;
            const bytes expected(file->begin() + r.first, file->begin() + r.first + r.second);
            a.answer = [this, buffer, expected]() -> std::string {
                if (*buffer == expected) return "";
                std::string whose;
                for (const auto& e : m_tree)
                    if (!e.second.folder && std::search(e.second.data.begin(), e.second.data.end(),
                                                        buffer->begin(), buffer->end()) !=
                                                e.second.data.end())
                        whose += " (found in " + nameOf(e.first) + ")";
                return "it gave " + describe(*buffer) + ", the file holds " + describe(expected) +
                       whose;
            };
        }
        act(party, a);
    }

    void list(Party& party, const std::string& prefix) {
        const Place folder = *party.selected;
        const u8 kind = chance(50) ? 1 : 2;
        auto names = std::make_shared<std::vector<u16>>();
        Acting a;
        a.kind = Acting::Look;
        a.what = intro(party, prefix) + (kind == 1 ? "list files" : "list folders");
        a.body = [&party, names, kind] { *names = party.token->fs()->list(kind); };
        a.valid = folderShown(&party, folder);
        if (a.valid) {
            a.after = m_tree;
            const std::vector<u16> expected = children(&party, folder, kind);
            a.answer = [names, expected]() -> std::string {
                std::vector<u16> got = *names;
                std::sort(got.begin(), got.end());
                if (got == expected) return "";
                std::ostringstream out;
                out << std::hex << std::uppercase << "it listed";
                for (u16 fid : got) out << " " << fid;
                out << ", the folder holds";
                for (u16 fid : expected) out << " " << fid;
                if (expected.empty()) out << " none";
                return out.str();
            };
        }
        act(party, a);
    }

    void info(Party& party, const std::string& prefix) {
        const Place at = *party.selected;
        const std::optional<bytes> file = selectedFile(party);
        auto got = std::make_shared<CFileInfo>();
        Acting a;
        a.kind = Acting::Look;
        a.what = intro(party, prefix) + "info";
        a.body = [&party, got] { *got = party.token->fs()->info(); };
        a.valid = shown(&party, at);
        if (a.valid) {
            a.after = m_tree;
            const bool folder = namesFolder(at);
            const u16 size = file ? static_cast<u16>(file->size()) : 0;
            a.answer = [got, folder, size]() -> std::string {
                if (folder && got->type == 2) return "";
                if (!folder && got->type == 1 && got->size == size) return "";
                const std::string held =
                    folder ? std::string("a folder")
                           : "a file of " + std::to_string(size) + " bytes";
                return "it told type " + std::to_string(got->type) + ", size " +
                       std::to_string(got->size) + "; the model has " + held;
            };
        }
        act(party, a);
    }

    void remove(Party& party, const std::string& prefix) {
        const Place at = *party.selected;
        Acting a;
        a.kind = Acting::Remove;
        a.what = intro(party, prefix) + "remove";
        a.body = [&party] { party.token->fs()->remove(); };
        a.valid = shown(&party, at);
        if (a.valid) {
            Tree after = m_tree;
            after.erase(at);
            for (auto it = after.begin(); it != after.end();)
                it = isBelow(it->first, at) ? after.erase(it) : std::next(it);
            a.after = after;
            a.mayBeRefused = namesFolder(at) && (!children(&party, at, 1).empty() ||
                                                 !children(&party, at, 2).empty());
            a.remember = [at](Party& who) {
                for (std::set<Place>* s : {&who.folders, &who.files})
                    for (auto it = s->begin(); it != s->end();)
                        it = *it == at || isBelow(*it, at) ? s->erase(it) : std::next(it);
            };
        }
        act(party, a);
    }

    // ---- the token's other facets

    // What the PIN, information and label facets are asked between the file-system calls.
    enum class Ask { NewToken, PinSelect, Login, Logout, Fips, Serial, MemoryFree, LabelRead,
                     LabelWrite };

    struct Asked {
        Outcome outcome;
        // It succeeded with no fault met and nothing a fault left in the token's facets: its
        // answer is the card's.
        bool judged = false;
    };

    // One step of the party's other facets. None of them may move what the party's file
    // system stands on: the party's standing stays as it was, so that a valid call at its
    // selection must still succeed afterwards.
    void facet(Party& party, const std::string& prefix) {
        const u16 r = uniform(0, 99);
        Ask ask = r < 6    ? Ask::NewToken
                  : r < 24 ? Ask::PinSelect
                  : r < 42 ? Ask::Login
                  : r < 51 ? Ask::Logout
                  : r < 63 ? Ask::Fips
                  : r < 73 ? Ask::Serial
                  : r < 79 ? Ask::MemoryFree
                  : r < 93 ? Ask::LabelRead
                             : Ask::LabelWrite;
        if ((ask == Ask::LabelRead || ask == Ask::LabelWrite) && !m_family.keepsLabel)
            ask = Ask::PinSelect;
        if (m_notOffered.count(ask) != 0) ask = Ask::Fips;
        // A token whose facets may keep a lost answer would present a PIN made from it.
        if (ask == Ask::Login && party.facetsSuspect) ask = Ask::NewToken;
        const std::string at = intro(party, prefix);
        switch (ask) {
        case Ask::NewToken:
            m_story.step(prefix + "opens a new token in place of its own");
            reopen(party);
            return;
        case Ask::PinSelect:
            return selectPin(party, at);
        case Ask::Login:
            return logIn(party, at);
        case Ask::Logout:
            return logOut(party, at);
        case Ask::Fips: {
            auto fips = std::make_shared<bool>(false);
            const Asked a = askFacet(party, ask, at + "is the token in FIPS mode?",
                                     [&party, fips] { *fips = party.token->info()->isFips(); });
            if (!a.outcome.ok()) return;
            m_story.outcome(*fips ? "yes" : "no");
            if (!a.judged) return;
            if (m_fips && *m_fips != *fips)
                violation(std::string(1, party.name) + " was told FIPS mode " +
                          (*fips ? "on" : "off") + ", first told " + (*m_fips ? "on" : "off"));
            m_fips = *fips;
            return;
        }
        case Ask::Serial: {
            auto serial = std::make_shared<bytes>();
            const Asked a = askFacet(party, ask, at + "serial number",
                                     [&party, serial] { *serial = party.token->info()->id(2); });
            if (!a.outcome.ok()) return;
            m_story.outcome(describe(*serial));
            if (!a.judged) return;
            if (m_serial && *m_serial != *serial)
                violation(std::string(1, party.name) + " was told the serial number " +
                          describe(*serial) + ", first told " + describe(*m_serial));
            m_serial = *serial;
            return;
        }
        case Ask::MemoryFree: {
            auto free = std::make_shared<u32>(0);
            const Asked a =
                askFacet(party, ask, at + "free memory",
                         [&party, free] { *free = party.token->info()->memoryFree(); });
            if (a.outcome.ok()) m_story.outcome(std::to_string(*free) + " bytes");
            return;
        }
        case Ask::LabelRead:
            return readLabel(party, at);
        case Ask::LabelWrite:
            return writeLabel(party, at);
        }
    }

    // Runs the call. Unless `mayBeRefused`, it must succeed where no fault met it and the
    // token's facets keep nothing a fault left; an operation that the family does not offer
    // raises 0xFACE, which is no fault. A call that met the fault may have changed files of
    // its own (a PIN's tries, a label) or, wrongly, others: a new token reads the card once
    // the other party takes its turn.
    Asked askFacet(Party& party, Ask ask, const std::string& what,
                   const std::function<void()>& body, bool mayBeRefused = false) {
        m_story.step(what);
        const bool suspect = party.facetsSuspect;
        Asked a;
        a.outcome = call(party, body, false);
        const Outcome& o = a.outcome;
        party.unasked = false;
        if (o.faultMet) {
            party.facetsSuspect = true;
            checkLater(party);
        }
        if (!o.ok() && !o.broken && o.code == NOT_OFFERED) {
            m_notOffered.insert(ask);
            m_story.outcome("not offered");
            return a;
        }
        a.judged = o.ok() && !o.faultMet && !suspect;
        if (!o.ok() && !o.faultMet && !suspect && !mayBeRefused)
            violation(what + " " + o.text() + ", though no fault met it");
        return a;
    }

    // The user PIN's tries as its select read them from the card.
    void selectPin(Party& party, const std::string& at) {
        auto info = std::make_shared<CPinInfo>();
        const Asked a = askFacet(party, Ask::PinSelect, at + "select the user PIN", [&party, info] {
            IAppPin& pin = *party.token->pin();
            pin.select(pin.pathUser());
            *info = pin.info();
        });
        party.pinSelected = a.outcome.ok();
        if (!a.outcome.ok()) return;
        if (info->triesMax != TRIES_UNTOLD)
            m_story.outcome(std::to_string(info->triesLeft) + " of " +
                            std::to_string(info->triesMax) + " tries left");
        if (!a.judged) return;
        const std::string wrong = both(judgeTries(*info, m_triesMayBeShort), judgeLogin(*info));
        if (!wrong.empty()) violation(std::string(1, party.name) + ": " + wrong);
    }

    // With the family's user PIN, as a caller logs in: after a select of the user PIN, which
    // may have come earlier, with other calls of the token between.
    void logIn(Party& party, const std::string& at) {
        const bool selects = !party.pinSelected || chance(50);
        const std::string pin = m_family.card.userPin;
        const Asked a = askFacet(
            party, Ask::Login,
            at + (selects ? "select the user PIN and log in"
                          : "log in to the user PIN it selected before"),
            [&party, selects, pin] {
                IAppPin& facet = *party.token->pin();
                if (selects) facet.select(facet.pathUser());
                facet.login(bytes(pin.begin(), pin.end()));
            });
        if (a.outcome.ok() && !a.outcome.faultMet) {
            m_login = Login::In;
            m_triesMayBeShort = false;
            party.pinSelected = true;
            return;
        }
        // A login that met the fault may have presented what a lost answer made of the PIN.
        m_login = Login::Unsure;
        if (a.outcome.faultMet) m_triesMayBeShort = true;
    }

    void logOut(Party& party, const std::string& at) {
        const Asked a = askFacet(party, Ask::Logout, at + "log out",
                                 [&party] { party.token->pin()->logout(); });
        m_login = a.outcome.ok() && !a.outcome.faultMet ? Login::Out : Login::Unsure;
    }

    void readLabel(Party& party, const std::string& at) {
        auto label = std::make_shared<std::string>();
        // A card that holds no label yet refuses the read: that refusal is its answer.
        const Asked a = askFacet(
            party, Ask::LabelRead, at + "read the label",
            [&party, label] { *label = labelText(party.token->label()->read()); }, true);
        const Outcome& o = a.outcome;
        if (o.ok()) m_story.outcome(*label);
        if (o.faultMet || party.facetsSuspect || o.broken || o.code == NOT_OFFERED) return;
        judgeLabel(o.ok() ? *label : "raised " + hexCode(o.code),
                   std::string(1, party.name) + " reads the label");
    }

    // Label files lie outside the tree the model checks; the label itself must read back as
    // written. While the card is logged out the write may be refused.
    void writeLabel(Party& party, const std::string& at) {
        std::ostringstream text;
        text << "Label " << std::hex << std::uppercase << uniform(0x1000, 0xFFFF);
        const std::string label = text.str();
        const Asked a = askFacet(
            party, Ask::LabelWrite, at + "write the label \"" + label + "\"",
            [&party, label] { party.token->label()->write(bytes(label.begin(), label.end())); },
            m_login != Login::In);
        if (a.judged)
            m_label = labelText(bytes(label.begin(), label.end()));
        else if (a.outcome.code != NOT_OFFERED || a.outcome.broken)
            // Refused part-way, or met the fault: either label, or something of both.
            m_label.reset();
    }

    // A label as the model compares it: its text without the fill after it (zeros where the
    // family keeps the label in a file of fixed size, spaces where the card pads it).
    static std::string labelText(const bytes& label) {
        bytes text = label;
        while (!text.empty() && (text.back() == 0x00 || text.back() == 0x20)) text.pop_back();
        std::ostringstream out;
        out << '"';
        for (u8 c : text) {
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
                out << static_cast<char>(c);
            else
                out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(c);
        }
        out << '"';
        return out.str();
    }

    // What a new token reads of the label: the text, or the card's refusal.
    static std::string labelOutcome(IToken& token) {
        try {
            return labelText(token.label()->read());
        } catch (const IException& e) {
            return "raised " + hexCode(e.code());
        }
    }

    // The first label read after the label became unknown sets what the model holds.
    void judgeLabel(const std::string& got, const std::string& who) {
        if (m_label && got != *m_label)
            violation(who + ": it gave " + got + ", the model holds " + *m_label);
        m_label = got;
    }

    // Whether the card tells the user PIN verified where the model holds the card logged in,
    // and not verified where it holds it logged out. Empty when it does, or does not tell.
    std::string judgeLogin(const CPinInfo& info) const {
        const bool verified = info.verifyState == 0xFF;
        if ((!verified && info.verifyState != 0x00) || m_login == Login::Unsure) return "";
        if (verified == (m_login == Login::In)) return "";
        return verified ? "the card holds the user PIN verified though it was logged out since"
                        : "the card holds the user PIN not verified though nothing logged it out "
                          "since its last login";
    }

    // Whether the tries of the user PIN are as the model holds them: full, or one short where
    // `mayBeShort`, of the most the card first told. Empty when they are, or are not told.
    std::string judgeTries(const CPinInfo& info, bool mayBeShort) {
        if (info.triesMax == TRIES_UNTOLD || info.triesLeft == TRIES_UNTOLD) return "";
        const std::string told = "the user PIN shows " + std::to_string(info.triesLeft) +
                                 " tries left of " + std::to_string(info.triesMax);
        if (m_triesMax && info.triesMax != *m_triesMax)
            return told + ", where the card first told " + std::to_string(*m_triesMax) +
                   " at most";
        m_triesMax = info.triesMax;
        if (info.triesLeft > info.triesMax || info.triesLeft + 1 < info.triesMax ||
            (info.triesLeft < info.triesMax && !mayBeShort))
            return told + (mayBeShort ? ", more than one try short or more than the most"
                                      : ", though every PIN presented was right");
        return "";
    }

    const SequenceFamily& m_family;
    std::mt19937 m_random;
    const CardFault m_fault;
    PlacedFaults m_faults;
    SequenceStory m_story;
    std::unique_ptr<simcards::SimulatedCard> m_card;
    const std::vector<Place> m_places;
    Party m_parties[2];
    Tree m_tree;
    CFileInfo m_folderInfo;
    CFileInfo m_fileInfo;
    bool m_inCall = false;
    // Which party took the last step.
    std::size_t m_turn = 0;
    bool m_checkDue = false;
    char m_checkDueAfter = 0;
    std::size_t m_lastCallCommand = 0;
    std::size_t m_focus = 0;
    std::vector<std::size_t> m_callCommands;
    std::string m_violation;
    // An outcome that stays by design, met on the way.
    const char* m_accepted = nullptr;
    // Whether the card holds the user PIN verified: after a login, until a logout or a new
    // token on a family whose opening ends the login; unsure after a login or logout that
    // met the fault (or failed), until the next of those.
    enum class Login { In, Out, Unsure } m_login = Login::Unsure;
    // A login met the fault since the last successful one: a PIN made of a lost answer may
    // have cost the card a try.
    bool m_triesMayBeShort = false;
    // The card's answers that stay: the most tries of the user PIN, the FIPS mode, the serial
    // number, as first told; the label as last written or first read since it became unknown.
    std::optional<u8> m_triesMax;
    std::optional<bool> m_fips;
    std::optional<bytes> m_serial;
    std::optional<std::string> m_label;
    // What the family's facets raised 0xFACE for: asked no more.
    std::set<Ask> m_notOffered;
};

}  // namespace

SequenceResult runFsSequence(const SequenceFamily& family, std::uint32_t seed,
                             const CardFault& fault,
                             const std::vector<std::size_t>& operationCommands) {
    return FsSequenceRun(family, seed, fault, operationCommands).run();
}

}  // namespace fs_testing
