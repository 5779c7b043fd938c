#include "provider_must_nevers.h"

#include <algorithm>
#include <cstdio>

#include "cards/applet_datastore.h"
#include "cards/applet_gost.h"

namespace bridge_testing {

namespace {

using libapdu::bytes;
using libapdu::u16;

std::string nameText(const FileName& file) {
    char text[40];
    std::snprintf(text, sizeof text, "container %x, file %x", static_cast<unsigned>(file.first),
                  static_cast<unsigned>(file.second));
    return text;
}

bool allZero(const bytes& content) {
    return std::all_of(content.begin(), content.end(), [](libapdu::u8 b) { return b == 0; });
}

// Whether `content` is `base` with some start of `data` (none, all, or any length between)
// written over its first bytes.
bool dataStartOver(const bytes& base, const bytes& data, const bytes& content) {
    if (content.size() != base.size() || data.size() > base.size()) return false;
    // The longest start of the data that the content begins with, and where the content's
    // agreement with the base to its end begins: some length of the data lies between.
    const std::size_t given = static_cast<std::size_t>(
        std::mismatch(data.begin(), data.end(), content.begin()).first - data.begin());
    std::size_t baseFrom = content.size();
    while (baseFrom > 0 && content[baseFrom - 1] == base[baseFrom - 1]) --baseFrom;
    return baseFrom <= given;
}

template <typename Map>
const typename Map::mapped_type* find(const Map& map, const typename Map::key_type& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The label of the DataStore store's root object, and the Gost attribute that holds the path of
// the file an object names.
const u16 DATASTORE_ROOT_LABEL = 0x3F3F;
const libapdu::u32 GOST_PATH = 0x8000F11E;

// The objects of the DataStore card by the path their labels place them at, as a token reads
// the store: the first root-labelled object is the root, and every other object hangs below
// the object whose handle is its label's high byte, named by its label's low byte. Objects
// whose chain does not reach the root are placed nowhere.
std::map<bytes, std::vector<u16>> placedDataStoreObjects(const simcards::DataStoreApplet& store) {
    const auto& objects = store.objects();
    std::map<u16, bytes> placed;
    u16 root = 0;
    bool rootFound = false;
    for (const auto& o : objects) {
        if (o.second.label != DATASTORE_ROOT_LABEL || rootFound) continue;
        root = o.first;
        rootFound = true;
        placed[root] = bytes{static_cast<libapdu::u8>(DATASTORE_ROOT_LABEL & 0xFF)};
    }
    // Each round places the objects whose parent the rounds before placed; a chain is no
    // longer than the store has objects.
    for (std::size_t round = 0; rootFound && round < objects.size(); ++round) {
        for (const auto& o : objects) {
            if (placed.count(o.first) || o.second.label == DATASTORE_ROOT_LABEL) continue;
            const bytes* parent = find(placed, static_cast<u16>(o.second.label >> 8));
            if (!parent) continue;
            bytes path = *parent;
            path.push_back(static_cast<libapdu::u8>(o.second.label & 0xFF));
            placed[o.first] = path;
        }
    }
    std::map<bytes, std::vector<u16>> byPath;
    for (const auto& p : placed) byPath[p.second].push_back(p.first);
    return byPath;
}

std::map<bytes, std::vector<u16>> gostObjectsByPath(simcards::GostApplet& applet) {
    std::map<bytes, std::vector<u16>> byPath;
    for (const simcards::GostObject& object : applet.store().objects())
        if (const bytes* path = object.attribute(GOST_PATH)) byPath[*path].push_back(object.fid);
    return byPath;
}

std::string shared(const std::map<bytes, std::vector<u16>>& byPath, const char* objects) {
    std::string text;
    for (const auto& p : byPath) {
        if (p.second.size() < 2) continue;
        text += text.empty() ? "the card holds two objects for one name:" : ";";
        text += std::string(" ") + objects;
        for (u16 id : p.second) {
            char number[8];
            std::snprintf(number, sizeof number, " %x", static_cast<unsigned>(id));
            text += number;
        }
    }
    return text;
}

}  // namespace

void MustNevers::held(const CardView& card) {
    for (const auto& c : card.containers) {
        for (const auto& f : c.second) {
            std::vector<bytes>& contents = m_held[{c.first, f.first}];
            if (std::find(contents.begin(), contents.end(), f.second) == contents.end())
                contents.push_back(f.second);
        }
    }
}

void MustNevers::stored(const FileName& file, const bytes& data) {
    std::vector<bytes>& stores = m_stored[file];
    if (std::find(stores.begin(), stores.end(), data) == stores.end()) stores.push_back(data);
}

void MustNevers::succeeded(const FileName& file, std::optional<bytes> data) {
    m_successes[file] = std::move(data);
}

void MustNevers::unsettled(const FileName& file) { m_successes.erase(file); }

void MustNevers::containerGone(u16 container) {
    for (auto s = m_successes.begin(); s != m_successes.end();) {
        if (s->first.first == container)
            s = m_successes.erase(s);
        else
            ++s;
    }
}

bool MustNevers::own(const FileName& file, const bytes& content) const {
    // A file made at its size and never written holds nobody's data.
    if (allZero(content)) return true;
    static const std::vector<bytes> none;
    const std::vector<bytes>* heldPtr = find(m_held, file);
    const std::vector<bytes>& held = heldPtr ? *heldPtr : none;
    if (std::find(held.begin(), held.end(), content) != held.end()) return true;
    const std::vector<bytes>* stores = find(m_stored, file);
    if (!stores) return false;
    for (const bytes& data : *stores) {
        if (dataStartOver(bytes(newFileSize(file.second, data.size()), 0), data, content))
            return true;
        for (const bytes& base : held)
            if (dataStartOver(base, data, content)) return true;
    }
    return false;
}

std::string MustNevers::foreignContent(const CardView& view) const {
    for (const auto& c : view.containers) {
        for (const auto& f : c.second) {
            const FileName file{c.first, f.first};
            if (own(file, f.second)) continue;
            std::string whose;
            for (const auto& other : m_held) {
                if (other.first == file) continue;
                const auto& contents = other.second;
                if (std::find(contents.begin(), contents.end(), f.second) != contents.end())
                    whose = ", what " + nameText(other.first) + " held";
            }
            return nameText(file) + " holds " + fileText(f.second) +
                   ", which none of its own stores left" + whose;
        }
    }
    return "";
}

std::string MustNevers::checkFresh(const CardView& fresh) {
    const std::string foreign = foreignContent(fresh);
    if (!foreign.empty()) return foreign;
    for (const auto& s : m_successes) {
        const ContainerFiles* files = find(fresh.containers, s.first.first);
        const bytes* content = files ? find(*files, s.first.second) : nullptr;
        if (!s.second) {
            if (content)
                return "a deleteFile of " + nameText(s.first) +
                       " succeeded, and a new token reads the file: " + fileText(*content);
            continue;
        }
        const bytes& data = *s.second;
        if (!content || content->size() < data.size() ||
            !std::equal(data.begin(), data.end(), content->begin()))
            return "a storeFile of " + fileText(data) + " into " + nameText(s.first) +
                   " succeeded, and a new token reads " +
                   (content ? fileText(*content) : std::string("no such file"));
    }
    m_successes.clear();
    return "";
}

std::string objectsSharingAName(simcards::SimulatedCard& card) {
    if (const auto* store = card.applet<simcards::DataStoreApplet>())
        return shared(placedDataStoreObjects(*store), "handles");
    if (auto* gost = card.applet<simcards::GostApplet>())
        return shared(gostObjectsByPath(*gost), "objects");
    return "";
}

}  // namespace bridge_testing
