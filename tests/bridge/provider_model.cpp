/*
 * Models what a card's containers and files should look like to each token, and checks what a
 * token actually sees. ProviderModel keeps one card view and, for each token, the open container.
 * When directoriesInMemory is set, each token also has the empty folders and root it holds in
 * memory, each held Surely or Maybe and flagged as made by that token. reached marks a change of
 * caller, expect predicts a result code, learn folds a result into the token's knowledge, and
 * apply updates the model. judge and judgeBestEffort compare an observed CardView after faults,
 * and settle and adopt reconcile the model with it.
 */
#include "provider_model.h"

#include <algorithm>
#include <sstream>

#include "support/hex.h"

namespace bridge_testing {

namespace {

using libapdu::bytes;
using libapdu::u16;

// The two-step path to the container root, selected by observe.
const u16 ROOT_FIRST = 0xE00E;
const u16 ROOT_SECOND = 0x0B00;
const u16 FILE_NOT_FOUND = 0x6A82;
const u16 NOT_ENOUGH_SPACE = 0x6400;
const u16 WRITE_OUTSIDE = 0x6A84;
// The bridge's own answer to a file operation with no container open.
const long long NO_CONTAINER_OPEN = 0x80070490LL;
// How much of a file's content a message shows.
const std::size_t SHOWN = 8;

// The container files and the sizes the bridge makes them with at least.
const std::map<int, std::size_t> INITIAL_SIZES = {
    {0xF001, 64}, {0xF002, 80}, {0xF003, 2048}, {0xF004, 64},
    {0xF005, 80}, {0xF006, 96}, {0xF007, 8},
};

// Lowercase hexadecimal with no prefix or padding: 0xF001 gives "f001".
std::string hex4(long long value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Each file appears as " id: text;" inside braces, so an empty container reads "{ }".
std::string filesText(const ContainerFiles& files) {
    std::string text = "{";
    for (const auto& f : files) text += " " + hex4(f.first) + ": " + fileText(f.second) + ";";
    return text + " }";
}

// The content after `data` went over `old` from its start.
bytes over(const bytes& old, const bytes& data, std::size_t count) {
    // count must not exceed either content, and the result keeps old's size: old 00 00 00 00 with
    // data AB CD and count 1 gives AB 00 00 00.
    bytes out = old;
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count), out.begin());
    return out;
}

// Where two contents first differ, for messages.
std::string difference(const bytes& expected, const bytes& seen) {
    // Sizes are checked first, so mismatch only runs on equal lengths; callers here pass contents
    // that differ, so the mismatch lands inside both.
    if (expected.size() != seen.size())
        return "size " + std::to_string(seen.size()) + " where " + std::to_string(expected.size()) +
               " was expected";
    const auto at = std::mismatch(expected.begin(), expected.end(), seen.begin());
    const std::size_t offset = static_cast<std::size_t>(at.first - expected.begin());
    return "byte " + std::to_string(offset) + " is " + hex4(*at.second) + " where " +
           hex4(*at.first) + " was expected";
}

// Gives a pointer to the mapped value, or null when the key is absent; the non-const overload lets
// callers change the entry in place.
template <typename Map>
const typename Map::mapped_type* find(const Map& map, typename Map::key_type key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <typename Map>
typename Map::mapped_type* find(Map& map, typename Map::key_type key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Shows the size, then at most the first SHOWN bytes in hex, with "..." when more follow: a
// 10-byte file shows 8 bytes and the dots.
std::string fileText(const bytes& content) {
    std::string text = std::to_string(content.size()) + " bytes";
    if (content.empty()) return text;
    const bytes start(content.begin(), content.begin() + std::min(SHOWN, content.size()));
    return text + " " + testing_support::toHex(start) + (content.size() > SHOWN ? "..." : "");
}

bool operator==(const CardView& a, const CardView& b) {
    return a.root == b.root && a.containers == b.containers;
}

std::string describe(const CardView& view) {
    if (!view.root) return "no container root";
    std::string text = "root";
    for (const auto& c : view.containers)
        text += ", container " + hex4(c.first) + " " + filesText(c.second);
    return text;
}

// A root that is not found gives an empty view with root false; any other error is passed on.
CardView observe(libapdu::IToken& token) {
    const libapdu::path root = {ROOT_FIRST, ROOT_SECOND};
    CardView view;
    try {
        token.fs()->select(root);
    } catch (const libapdu::IException& e) {
        if (e.code() == FILE_NOT_FOUND) return view;
        throw;
    }
    view.root = true;
    // Entries listed with kind 2 are taken as containers, and those listed with kind 1 inside them
    // as files; indexing each container first keeps empty ones in the view.
    for (u16 container : token.fs()->list(2)) {
        libapdu::path dir = root;
        dir.push_back(container);
        token.fs()->select(dir);
        ContainerFiles& files = view.containers[container];
        for (u16 file : token.fs()->list(1)) {
            libapdu::path p = dir;
            p.push_back(file);
            token.fs()->select(p);
            // Each file is read whole, at the size its info reports.
            bytes content(token.fs()->info().size, 0);
            token.fs()->read(content, 0);
            files[file] = content;
        }
    }
    return view;
}

std::string Operation::describe() const {
    switch (op) {
        case Op::Open:
            return "openDir " + hex4(container) + (flag ? " creating" : "");
        case Op::Close:
            return flag ? "closeDir removing" : "closeDir";
        case Op::Store:
            return "storeFile " + hex4(file) + ", " + fileText(data);
        case Op::Read:
            return "readFile " + hex4(file) + ", " + std::to_string(length) + " bytes";
        case Op::Size:
            return "getFileSize " + hex4(file);
        case Op::Delete:
            return "deleteFile " + hex4(file);
        case Op::List:
            return "getDirList";
        case Op::NewToken:
            return "new token, login";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::string codeText(long long code) {
    if (code == SUCCEEDED) return "ok";
    if (code == TRANSPORT_BROKEN) return "transport broken";
    return hex4(code);
}

// Only files in INITIAL_SIZES are made, at their listed size or at the data's length if larger:
// 0xF007 with 20 bytes gives 20, and with 4 bytes gives 8; any other file gives 0, meaning none is
// made.
std::size_t newFileSize(int file, std::size_t length) {
    const auto entry = INITIAL_SIZES.find(file);
    return entry == INITIAL_SIZES.end() ? 0 : std::max(entry->second, length);
}

ProviderModel::ProviderModel(FamilyRules rules, std::size_t tokens)
    : m_rules(rules), m_tokens(tokens) {}

std::string Outcome::errorText() const {
    return codeText(error) + (otherError ? " or " + codeText(*otherError) : "");
}

// The card as this token sees it: with directories in memory, every surely held folder shows as a
// container (empty unless the card has it) and brings the root with it.
CardView ProviderModel::state(std::size_t token) const {
    CardView view = m_card;
    if (!m_rules.directoriesInMemory) return view;
    const TokenState& me = m_tokens[token];
    for (const auto& f : me.folders) {
        if (f.second.held != Held::Surely) continue;
        view.containers[f.first];
        view.root = true;
    }
    if (me.root && me.root->held == Held::Surely) view.root = true;
    return view;
}

const ContainerFiles* ProviderModel::cardFiles(u16 container) const {
    return find(m_card.containers, container);
}

// A folder is uncertain only while the card itself lacks the container.
bool ProviderModel::maybeHeld(std::size_t token, u16 container) const {
    const Folder* f = find(m_tokens[token].folders, container);
    return f && f->held == Held::Maybe && !find(m_card.containers, container);
}

// The root is uncertain when the token's root is Maybe, and also whenever any of its folders is.
bool ProviderModel::rootMaybeHeld(std::size_t token) const {
    const TokenState& me = m_tokens[token];
    if (me.root && me.root->held == Held::Maybe) return true;
    return std::any_of(me.folders.begin(), me.folders.end(),
                       [](const auto& f) { return f.second.held == Held::Maybe; });
}

// A call by the same token as the last caller changes nothing.
void ProviderModel::reached(std::size_t token) {
    if (m_lastCaller == token) return;
    m_lastCaller = token;
    TokenState& me = m_tokens[token];
    // On a change of caller, every folder and root except those the token surely holds and made
    // itself becomes Maybe and not made.
    const Folder forgotten{Held::Maybe, false};
    for (auto& f : me.folders)
        if (f.second.held != Held::Surely || !f.second.made) f.second = forgotten;
    if (me.root && (me.root->held != Held::Surely || !me.root->made)) me.root = forgotten;
}

// Predicts the outcome from the token's own view; a freeMemory below zero means room is not
// checked.
Outcome ProviderModel::expect(const Operation& op, long long freeMemory) const {
    Outcome out;
    const CardView view = state(op.token);
    const u16 openId = m_tokens[op.token].open;
    // An open id whose container the view lacks leaves open null, and the cases below treat that
    // as a missing container.
    const ContainerFiles* open = openId != 0 ? find(view.containers, openId) : nullptr;
    const bytes* file = open ? find(*open, static_cast<u16>(op.file)) : nullptr;
    // With no container open, these calls fail with the bridge's own code before any card state is
    // looked at.
    const bool needsContainer = op.op == Op::Store || op.op == Op::Read || op.op == Op::Size ||
                                op.op == Op::Delete || op.op == Op::Close;
    if (needsContainer && openId == 0) {
        out.error = NO_CONTAINER_OPEN;
        return out;
    }
    switch (op.op) {
        case Op::Open:
            // Opening a container the view lacks without creating it fails as not found, or may
            // also succeed while the token may still hold the folder in memory.
            if (!find(view.containers, op.container) && !op.flag) {
                out.error = FILE_NOT_FOUND;
                if (maybeHeld(op.token, op.container)) out.otherError = SUCCEEDED;
            }
            break;
        case Op::Close:
            // Only a removing close can fail here. A missing container is not found, or may still
            // succeed when maybe held; one with files is refused only where the rule sets a
            // nonzero code.
            if (!op.flag) break;
            if (!open) {
                out.error = FILE_NOT_FOUND;
                if (maybeHeld(op.token, openId)) out.otherError = SUCCEEDED;
            } else if (!open->empty() && m_rules.filledContainerRefusal != 0) {
                out.error = m_rules.filledContainerRefusal;
            }
            break;
        case Op::Store:
            // An existing file never grows: data longer than the file is a write outside it.
            if (file) {
                if (op.data.size() > file->size()) out.error = WRITE_OUTSIDE;
            } else if (newFileSize(op.file, op.data.size()) == 0) {
                out.error = FILE_NOT_FOUND;
            } else if (freeMemory >= 0 && static_cast<std::size_t>(freeMemory) <
                                              newFileSize(op.file, op.data.size())) {
                // Checked only when freeMemory is not negative; the new file's full made size, not
                // the data's length, is what must fit.
                out.error = NOT_ENOUGH_SPACE;
            }
            break;
        case Op::Read:
        case Op::Size:
        case Op::Delete:
            if (!file) {
                out.error = FILE_NOT_FOUND;
                break;
            }
            // Read, Size and Delete all report the file's size and its first op.length bytes,
            // which must not exceed that size.
            out.size = static_cast<int>(file->size());
            out.content.assign(file->begin(),
                               file->begin() + static_cast<std::ptrdiff_t>(op.length));
            break;
        case Op::List:
            if (!view.root) {
                out.error = FILE_NOT_FOUND;
                if (rootMaybeHeld(op.token)) out.otherError = SUCCEEDED;
            }
            // Containers are listed even when the root is missing; maybe-held folders go to
            // mayList, as ones the listing may or may not show.
            for (const auto& c : view.containers) out.containers.insert(c.first);
            for (const auto& f : m_tokens[op.token].folders)
                if (maybeHeld(op.token, f.first)) out.mayList.insert(f.first);
            break;
        case Op::NewToken:
            break;
    }
    return out;
}

// Learns only with directories in memory, and only from success or not found: any other error
// tells nothing about what the token holds.
void ProviderModel::learn(const Operation& op, const Outcome& got) {
    if (!m_rules.directoriesInMemory) return;
    TokenState& me = m_tokens[op.token];
    const bool succeeded = got.error == SUCCEEDED;
    if (got.error != SUCCEEDED && got.error != FILE_NOT_FOUND) return;
    const Folder seen{Held::Surely, false};
    switch (op.op) {
        case Op::List:
            // A listing settles every Maybe folder: listed ones become surely held and unlisted
            // ones are dropped; a Maybe root becomes sure on success and is dropped otherwise.
            for (auto f = me.folders.begin(); f != me.folders.end();) {
                if (f->second.held == Held::Maybe && !got.containers.count(f->first)) {
                    f = me.folders.erase(f);
                    continue;
                }
                if (f->second.held == Held::Maybe) f->second = seen;
                ++f;
            }
            if (me.root && me.root->held == Held::Maybe) {
                if (succeeded)
                    me.root = seen;
                else
                    me.root.reset();
            }
            return;
        case Op::Open:
            // Only a non-creating open of a maybe-held folder teaches anything: success confirms
            // the folder and any Maybe root, while not found drops the folder.
            if (op.flag || !maybeHeld(op.token, op.container)) return;
            if (succeeded) {
                me.folders[op.container] = seen;
                if (me.root && me.root->held == Held::Maybe) me.root = seen;
            } else {
                me.folders.erase(op.container);
            }
            return;
        case Op::Close:
            // Removed, or not seen at all: either way the token sees it no more.
            if (op.flag && maybeHeld(op.token, me.open)) me.folders.erase(me.open);
            return;
        default:
            return;
    }
}

void ProviderModel::apply(const Operation& op, bool succeeded) {
    TokenState& me = m_tokens[op.token];
    switch (op.op) {
        case Op::Open:
            // The container open before is closed whatever follows.
            me.open = 0;
            if (!succeeded) return;
            makePath(op.token, op.container);
            me.open = op.container;
            return;
        case Op::Close:
            if (!succeeded) return;
            if (op.flag) {
                m_card.containers.erase(me.open);
                me.folders.erase(me.open);
            }
            me.open = 0;
            return;
        case Op::Store: {
            // A container that went while open is made again, with the root above it, before
            // the file is made; a file that finds no room leaves it there.
            if (me.open == 0) return;
            // Paths are made before success is checked, so a store refused for lack of room still
            // leaves the container and root; a file the bridge does not make creates no path.
            if (newFileSize(op.file, op.data.size()) != 0) makePath(op.token, me.open);
            if (!succeeded) return;
            const CardView before = m_card;
            m_card.root = true;
            bytes& file = m_card.containers[me.open][static_cast<u16>(op.file)];
            // A new file starts as zeros of its made size before the data goes over it: 0xF001
            // with 10 bytes becomes 10 bytes of data then 54 zeros.
            if (file.empty()) file.assign(newFileSize(op.file, op.data.size()), 0);
            file = over(file, op.data, op.data.size());
            // Other tokens become unsure of what left the card, and folders now on the card lose
            // their made flag.
            cardChanged(op.token, before);
            return;
        }
        case Op::Delete: {
            if (!succeeded) return;
            const CardView before = m_card;
            ContainerFiles& files = m_card.containers[me.open];
            files.erase(static_cast<u16>(op.file));
            // A container emptied by the delete leaves the card and is kept as the token's folder.
            if (m_rules.directoriesInMemory && files.empty()) keepEmptied(op.token, me.open);
            cardChanged(op.token, before);
            return;
        }
        case Op::NewToken:
            // A new token reads the card afresh, and the card is left on its applet.
            me = TokenState{};
            // Set so that the new token's next call is not taken as a change of caller.
            m_lastCaller = op.token;
            return;
        case Op::Read:
        case Op::Size:
        case Op::List:
            return;
    }
}

void ProviderModel::makePath(std::size_t token, u16 container) {
    // There is nothing to make when the token already sees the container, on the card or in
    // memory.
    if (find(state(token).containers, container)) return;
    if (!m_rules.directoriesInMemory) {
        m_card.root = true;
        m_card.containers[container];
        return;
    }
    TokenState& me = m_tokens[token];
    // Whether the token made the root too, and the container was none of its memory.
    const bool rootMade = !state(token).root && !me.root && me.folders.empty();
    const Folder* f = find(me.folders, container);
    // made is true only when the folder was not in the token's memory before, not even as Maybe.
    me.folders[container] = Folder{Held::Surely, f == nullptr};
    // The token records a root only while the card has none and the token knows of none surely.
    if (!m_card.root && (!me.root || me.root->held == Held::Maybe))
        me.root = Folder{Held::Surely, rootMade};
}

// Moves a container from the card to the token's memory as a surely held folder it did not make;
// once the card has no container left, the card's root goes too and the token keeps the root in
// memory.
void ProviderModel::keepEmptied(std::size_t token, u16 container) {
    TokenState& me = m_tokens[token];
    m_card.containers.erase(container);
    me.folders[container] = Folder{Held::Surely, false};
    if (!m_card.containers.empty()) return;
    m_card.root = false;
    me.root = Folder{Held::Surely, false};
}

void ProviderModel::cardChanged(std::size_t token, const CardView& before) {
    if (!m_rules.directoriesInMemory) return;
    // Folders and roots that now exist on the card belong to the card, so every token's made flag
    // for them clears.
    for (TokenState& s : m_tokens) {
        for (auto& f : s.folders)
            if (find(m_card.containers, f.first)) f.second.made = false;
        if (s.root && m_card.root) s.root->made = false;
    }
    const Folder unsure{Held::Maybe, false};
    // Every token except the caller becomes unsure of the containers and root that left the card.
    for (std::size_t other = 0; other < m_tokens.size(); ++other) {
        if (other == token) continue;
        for (const auto& c : before.containers)
            if (!find(m_card.containers, c.first)) m_tokens[other].folders[c.first] = unsure;
        if (before.root && !m_card.root) m_tokens[other].root = unsure;
    }
}

// Resolves the token's Maybe folders and root against an observed card, skipping those the model's
// card already has: present in seen becomes Surely, and absent is dropped.
void ProviderModel::settle(std::size_t token, const CardView& seen) {
    if (!m_rules.directoriesInMemory) return;
    TokenState& me = m_tokens[token];
    const Folder surely{Held::Surely, false};
    for (auto f = me.folders.begin(); f != me.folders.end();) {
        if (f->second.held == Held::Maybe && !find(m_card.containers, f->first)) {
            if (!find(seen.containers, f->first)) {
                f = me.folders.erase(f);
                continue;
            }
            f->second = surely;
        }
        ++f;
    }
    if (me.root && me.root->held == Held::Maybe && !m_card.root) {
        if (seen.root)
            me.root = surely;
        else
            me.root.reset();
    }
}

std::string ProviderModel::judge(const Operation& op, const CardView& seen,
                                 const FaultContext& context) const {
    // Compared with the token's own view, the root may never vanish, and it may appear only for a
    // creating open or a store.
    const CardView state = this->state(op.token);
    if (state.root && !seen.root) return "the container root went";
    // Only an open that creates, or a store into an open container that went, makes paths.
    const bool makesPaths = (op.op == Op::Open && op.flag) || op.op == Op::Store;
    if (!state.root && seen.root && !makesPaths) return "a container root came";

    const u16 openId = m_tokens[op.token].open;
    u16 touched = 0;
    if (op.op == Op::Open) touched = op.container;
    // Open touches the container it names, while Close, Store and Delete touch the open one; every
    // other container must be as it was.
    if (op.op == Op::Close || op.op == Op::Store || op.op == Op::Delete) touched = openId;

    std::set<u16> ids;
    for (const auto& c : state.containers) ids.insert(c.first);
    for (const auto& c : seen.containers) ids.insert(c.first);
    // Runs over the union of expected and seen ids, so containers that went and ones that came are
    // both checked; the first wrong one ends the check with a message.
    for (u16 id : ids) {
        const ContainerFiles* before = find(state.containers, id);
        const ContainerFiles* after = find(seen.containers, id);
        std::string wrong;
        if (id == touched) {
            wrong = judgeContainer(op, before, after, context);
        } else if (!before || !after || *before != *after) {
            wrong = "it was not the call's to change";
        }
        if (!wrong.empty()) {
            return "container " + hex4(id) + " was " + (before ? filesText(*before) : "absent") +
                   ", is " + (after ? filesText(*after) : "absent") + ": " + wrong;
        }
    }
    return "";
}

std::string ProviderModel::judgeContainer(const Operation& op, const ContainerFiles* before,
                                          const ContainerFiles* seen,
                                          const FaultContext& context) const {
    switch (op.op) {
        case Op::Open:
            // An existing container must come through an open unchanged; a missing one may stay
            // absent or, only when creating, appear empty.
            if (before) return seen && *seen == *before ? "" : "an existing container changed";
            if (!seen || (op.flag && seen->empty())) return "";
            return "no container, or only an empty one, may come";
        case Op::Close:
            // Close may remove the container or leave it as it was, with or without the removing
            // flag.
            if (!seen || (before && *seen == *before)) return "";
            return "a container that is not removed must stay as it was";
        case Op::Delete: {
            // A container that was absent must stay absent; one that was present must stay, with
            // its other files unchanged and the named file either gone or as before.
            if (!before) return seen ? "a removed container came back" : "";
            if (!seen) return "the container went";
            ContainerFiles others = *seen;
            ContainerFiles othersBefore = *before;
            const u16 id = static_cast<u16>(op.file);
            const bytes* file = find(*seen, id);
            const bytes* old = find(*before, id);
            others.erase(id);
            othersBefore.erase(id);
            if (others != othersBefore) return "another file changed";
            if (file && (!old || *file != *old)) return "the file may only stay as it was or go";
            return "";
        }
        case Op::Store: {
            const u16 id = static_cast<u16>(op.file);
            // A store into an absent container may leave it absent; a container that existed must
            // still exist.
            if (!seen) return before ? "the container went" : "";
            ContainerFiles others = *seen;
            others.erase(id);
            ContainerFiles othersBefore = before ? *before : ContainerFiles{};
            othersBefore.erase(id);
            if (others != othersBefore) return "another file changed";
            return judgeStoredFile(op, before ? find(*before, id) : nullptr, find(*seen, id),
                                   context);
        }
        case Op::Read:
        case Op::Size:
        case Op::List:
        case Op::NewToken:
            break;
    }
    // Calls that change nothing must leave the container identical.
    if (!before || !seen || *before != *seen) return "the call changes nothing";
    return "";
}

std::string ProviderModel::judgeStoredFile(const Operation& op, const bytes* before,
                                           const bytes* seen, const FaultContext& context) const {
    const bytes& data = op.data;
    if (before) {
        // An unchanged file is always accepted; data too long for the file must leave it
        // unchanged.
        if (seen && *seen == *before) return "";
        if (data.size() > before->size())
            return seen ? "a file too small for the data changed" : "the file went";
        // An existing file may vanish only when the context says the store rewrote it anew.
        if (!seen) return context.rewroteAnew ? "" : "the file went, though it was not made anew";
        if (*seen == over(*before, data, data.size())) return "";
        // A family that writes in place may leave any leading part of the data over the old
        // content: old 00 00 00 with data AA BB accepts AA 00 00 as well as AA BB 00.
        if (m_rules.writesInPlace) {
            for (std::size_t k = 0; k <= data.size(); ++k)
                if (*seen == over(*before, data, k)) return "";
        }
        return "the file is neither old nor new" +
               std::string(m_rules.writesInPlace ? ", nor the data's start over the old content"
                                                 : "") +
               ": " + difference(over(*before, data, data.size()), *seen);
    }
    // A file that was absent may stay absent, or appear whole as zeros of newFileSize with the
    // full data over them.
    if (!seen) return "";
    const std::size_t size = newFileSize(op.file, data.size());
    if (size == 0) return "a file the bridge does not make came";
    const bytes unwritten(size, 0);
    if (*seen == over(unwritten, data, data.size())) return "";
    return "a new file may only be absent or whole: " +
           difference(over(unwritten, data, data.size()), *seen);
}

// files holds (container, file) pairs and containers holds the containers named by calls that met
// a fault; anything no such call named must be unchanged.
std::string ProviderModel::judgeBestEffort(const CardView& before, const CardView& seen,
                                           const std::set<FileName>& files,
                                           const std::set<u16>& containers) const {
    // Where directories live in memory, the root goes with the last file.
    if (before.root && !seen.root && !m_rules.directoriesInMemory)
        return "the container root went";
    // A root may come only if some faulted call named a container.
    if (!before.root && seen.root && containers.empty()) return "a container root came";
    std::set<u16> ids;
    for (const auto& c : before.containers) ids.insert(c.first);
    for (const auto& c : seen.containers) ids.insert(c.first);
    for (u16 id : ids) {
        const ContainerFiles* was = find(before.containers, id);
        const ContainerFiles* is = find(seen.containers, id);
        std::string wrong;
        if (!containers.count(id)) {
            if (!was || !is || *was != *is) wrong = "no call that met a fault named it";
        } else {
            // The files that no such call named.
            ContainerFiles kept = was ? *was : ContainerFiles{};
            ContainerFiles now = is ? *is : ContainerFiles{};
            for (const FileName& f : files) {
                if (f.first != id) continue;
                kept.erase(f.second);
                now.erase(f.second);
            }
            if (!is && !kept.empty())
                wrong = "it went with files that no call which met a fault named";
            else if (is && kept != now)
                wrong = "files that no call which met a fault named changed";
        }
        if (!wrong.empty()) {
            return "container " + hex4(id) + " was " + (was ? filesText(*was) : "absent") +
                   ", is " + (is ? filesText(*is) : "absent") + ": " + wrong;
        }
    }
    return "";
}

// Takes an observed card as the model's truth after the call.
void ProviderModel::adopt(const Operation& op, const CardView& seen, bool succeeded) {
    TokenState& me = m_tokens[op.token];
    if (!m_rules.directoriesInMemory) {
        m_card = seen;
    } else {
        // The card holds the files; the empty folders are the token's.
        const CardView before = m_card;
        // The view is split: containers with files go to the card, keeping any entry the token had
        // for them. Empty ones become the token's folders, kept as they were if surely held and
        // otherwise surely held and not made.
        m_card = CardView{};
        std::map<u16, Folder> folders;
        for (const auto& c : seen.containers) {
            const Folder* held = find(me.folders, c.first);
            if (!c.second.empty()) {
                m_card.containers.insert(c);
                if (held) folders[c.first] = *held;
            } else {
                folders[c.first] = held && held->held == Held::Surely
                                       ? *held
                                       : Folder{Held::Surely, false};
            }
        }
        // The card has a root only while it has a container; the token's root follows whether one
        // was seen.
        m_card.root = !m_card.containers.empty();
        me.folders = folders;
        if (!seen.root)
            me.root.reset();
        else if (!me.root || me.root->held == Held::Maybe)
            me.root = Folder{Held::Surely, false};
        // Other tokens become unsure of what left the card, compared with the card before
        // adoption.
        cardChanged(op.token, before);
    }
    switch (op.op) {
        case Op::Open:
            me.open = succeeded ? op.container : 0;
            return;
        case Op::Close:
            // A removal that fails leaves the container open.
            if (succeeded || !op.flag) me.open = 0;
            return;
        case Op::NewToken:
            me.open = 0;
            return;
        default:
            return;
    }
}

}  // namespace bridge_testing
