#include "provider_model.h"

#include <algorithm>
#include <sstream>

#include "support/hex.h"

namespace bridge_testing {

namespace {

using libapdu::bytes;
using libapdu::u16;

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

std::string hex4(long long value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

std::string fileText(const bytes& content) {
    std::string text = std::to_string(content.size()) + " bytes";
    if (content.empty()) return text;
    const bytes start(content.begin(), content.begin() + std::min(SHOWN, content.size()));
    return text + " " + testing_support::toHex(start) + (content.size() > SHOWN ? "..." : "");
}

std::string filesText(const ContainerFiles& files) {
    std::string text = "{";
    for (const auto& f : files) text += " " + hex4(f.first) + ": " + fileText(f.second) + ";";
    return text + " }";
}

// The content after `data` went over `old` from its start.
bytes over(const bytes& old, const bytes& data, std::size_t count) {
    bytes out = old;
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count), out.begin());
    return out;
}

// Where two contents first differ, for messages.
std::string difference(const bytes& expected, const bytes& seen) {
    if (expected.size() != seen.size())
        return "size " + std::to_string(seen.size()) + " where " + std::to_string(expected.size()) +
               " was expected";
    const auto at = std::mismatch(expected.begin(), expected.end(), seen.begin());
    const std::size_t offset = static_cast<std::size_t>(at.first - expected.begin());
    return "byte " + std::to_string(offset) + " is " + hex4(*at.second) + " where " +
           hex4(*at.first) + " was expected";
}

template <typename Map>
const typename Map::mapped_type* find(const Map& map, typename Map::key_type key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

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
    for (u16 container : token.fs()->list(2)) {
        libapdu::path dir = root;
        dir.push_back(container);
        token.fs()->select(dir);
        ContainerFiles& files = view.containers[container];
        for (u16 file : token.fs()->list(1)) {
            libapdu::path p = dir;
            p.push_back(file);
            token.fs()->select(p);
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
    return "?";
}

std::string codeText(long long code) {
    if (code == SUCCEEDED) return "ok";
    if (code == TRANSPORT_BROKEN) return "transport broken";
    return hex4(code);
}

std::size_t newFileSize(int file, std::size_t length) {
    const auto entry = INITIAL_SIZES.find(file);
    return entry == INITIAL_SIZES.end() ? 0 : std::max(entry->second, length);
}

Outcome ProviderModel::expect(const Operation& op, long long freeMemory) const {
    Outcome out;
    const ContainerFiles* open = m_open != 0 ? find(m_state.containers, m_open) : nullptr;
    const bytes* file = open ? find(*open, static_cast<u16>(op.file)) : nullptr;
    const bool needsContainer = op.op == Op::Store || op.op == Op::Read || op.op == Op::Size ||
                                op.op == Op::Delete || op.op == Op::Close;
    if (needsContainer && m_open == 0) {
        out.error = NO_CONTAINER_OPEN;
        return out;
    }
    switch (op.op) {
        case Op::Open:
            if (!find(m_state.containers, op.container) && !op.flag) out.error = FILE_NOT_FOUND;
            break;
        case Op::Close:
            if (!op.flag) break;
            if (!open)
                out.error = FILE_NOT_FOUND;
            else if (!open->empty() && m_rules.filledContainerRefusal != 0)
                out.error = m_rules.filledContainerRefusal;
            break;
        case Op::Store:
            if (file) {
                if (op.data.size() > file->size()) out.error = WRITE_OUTSIDE;
            } else if (newFileSize(op.file, op.data.size()) == 0) {
                out.error = FILE_NOT_FOUND;
            } else if (freeMemory >= 0 && static_cast<std::size_t>(freeMemory) <
                                              newFileSize(op.file, op.data.size())) {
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
            out.size = static_cast<int>(file->size());
            out.content.assign(file->begin(),
                               file->begin() + static_cast<std::ptrdiff_t>(op.length));
            break;
        case Op::List:
            if (!m_state.root) out.error = FILE_NOT_FOUND;
            for (const auto& c : m_state.containers) out.containers.insert(c.first);
            break;
        case Op::NewToken:
            break;
    }
    return out;
}

void ProviderModel::apply(const Operation& op, bool succeeded) {
    switch (op.op) {
        case Op::Open:
            // The container open before is closed whatever follows.
            m_open = 0;
            if (!succeeded) return;
            if (!find(m_state.containers, op.container)) {
                m_state.root = true;
                m_state.containers[op.container];
            }
            m_open = op.container;
            return;
        case Op::Close:
            if (!succeeded) return;
            if (op.flag) m_state.containers.erase(m_open);
            m_open = 0;
            return;
        case Op::Store: {
            if (!succeeded) return;
            // A container that went while open is made again, with the root above it.
            m_state.root = true;
            bytes& file = m_state.containers[m_open][static_cast<u16>(op.file)];
            if (file.empty()) file.assign(newFileSize(op.file, op.data.size()), 0);
            file = over(file, op.data, op.data.size());
            return;
        }
        case Op::Delete:
            if (succeeded) m_state.containers[m_open].erase(static_cast<u16>(op.file));
            return;
        case Op::NewToken:
            m_open = 0;
            if (m_rules.directoriesInMemory) forgetEmptyContainers();
            return;
        case Op::Read:
        case Op::Size:
        case Op::List:
            return;
    }
}

std::string ProviderModel::judge(const Operation& op, const CardView& seen,
                                 const FaultContext& context) const {
    if (m_state.root && !seen.root) return "the container root went";
    // Only an open that creates, or a store into an open container that went, makes paths.
    const bool makesPaths = (op.op == Op::Open && op.flag) || op.op == Op::Store;
    if (!m_state.root && seen.root && !makesPaths) return "a container root came";

    u16 touched = 0;
    if (op.op == Op::Open) touched = op.container;
    if (op.op == Op::Close || op.op == Op::Store || op.op == Op::Delete) touched = m_open;

    std::set<u16> ids;
    for (const auto& c : m_state.containers) ids.insert(c.first);
    for (const auto& c : seen.containers) ids.insert(c.first);
    for (u16 id : ids) {
        const ContainerFiles* before = find(m_state.containers, id);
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
            if (before) return seen && *seen == *before ? "" : "an existing container changed";
            if (!seen || (op.flag && seen->empty())) return "";
            return "no container, or only an empty one, may come";
        case Op::Close:
            if (!seen || (before && *seen == *before)) return "";
            return "a container that is not removed must stay as it was";
        case Op::Delete: {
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
    if (!before || !seen || *before != *seen) return "the call changes nothing";
    return "";
}

std::string ProviderModel::judgeStoredFile(const Operation& op, const bytes* before,
                                           const bytes* seen, const FaultContext& context) const {
    const bytes& data = op.data;
    if (before) {
        if (seen && *seen == *before) return "";
        if (data.size() > before->size())
            return seen ? "a file too small for the data changed" : "the file went";
        if (!seen) return context.rewroteAnew ? "" : "the file went, though it was not made anew";
        if (*seen == over(*before, data, data.size())) return "";
        if (m_rules.writesInPlace) {
            for (std::size_t k = 0; k <= data.size(); ++k)
                if (*seen == over(*before, data, k)) return "";
        }
        return "the file is neither old nor new" +
               std::string(m_rules.writesInPlace ? ", nor the data's start over the old content"
                                                 : "") +
               ": " + difference(over(*before, data, data.size()), *seen);
    }
    if (!seen) return "";
    const std::size_t size = newFileSize(op.file, data.size());
    if (size == 0) return "a file the bridge does not make came";
    const bytes unwritten(size, 0);
    if (*seen == over(unwritten, data, data.size())) return "";
    if (context.createUnconfirmed && *seen == unwritten) return "";
    return "a new file may only be absent or whole" +
           std::string(context.createUnconfirmed ? ", or unwritten after its create raised" : "") +
           ": " + difference(over(unwritten, data, data.size()), *seen);
}

void ProviderModel::forgetEmptyContainers() {
    for (auto c = m_state.containers.begin(); c != m_state.containers.end();)
        c = c->second.empty() ? m_state.containers.erase(c) : std::next(c);
    m_state.root = !m_state.containers.empty();
}

void ProviderModel::adopt(const Operation& op, const CardView& seen, bool succeeded) {
    m_state = seen;
    switch (op.op) {
        case Op::Open:
            m_open = succeeded ? op.container : 0;
            return;
        case Op::Close:
            // A removal that fails leaves the container open.
            if (succeeded || !op.flag) m_open = 0;
            return;
        case Op::NewToken:
            m_open = 0;
            return;
        default:
            return;
    }
}

}  // namespace bridge_testing
