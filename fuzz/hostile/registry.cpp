// The operations each applet takes on the hostile card: the families' own, registered one by
// one, and the common ones of the groups its family's description names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "hostile.h"

namespace hostile {

namespace {

struct Described {
    libapdu::u16 appletId;
    std::string prefix;
    Family (*describe)();
};

// Filled while the program starts: nothing here may depend on another file's constants.
std::vector<Registered>& ownOperations() {
    static std::vector<Registered> all;
    return all;
}

std::vector<Described>& descriptions() {
    static std::vector<Described> all;
    return all;
}

const Described* describedOf(libapdu::u16 appletId) {
    for (const Described& d : descriptions())
        if (d.appletId == appletId) return &d;
    return nullptr;
}

std::vector<Registered> gather(libapdu::u16 appletId) {
    std::vector<Registered> out;
    for (const Registered& r : ownOperations())
        if (r.appletId == appletId) out.push_back(r);
    if (const Described* d = describedOf(appletId)) {
        const unsigned groups = familyOf(appletId).groups;
        for (const CommonOperation& c : commonOperations())
            if (groups & c.group) out.push_back(Registered{appletId, d->prefix + "_" + c.name, c.operation});
    }
    std::sort(out.begin(), out.end(),
              [](const Registered& a, const Registered& b) { return a.name < b.name; });
    // A name twice would leave the order, and so what an input picks, to the linker.
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].name == out[i - 1].name) {
            std::fprintf(stderr, "hostile card: operation %s registered twice\n", out[i].name.c_str());
            std::abort();
        }
    }
    return out;
}

}  // namespace

Registration::Registration(libapdu::u16 appletId, const char* name, Operation operation) {
    ownOperations().push_back(Registered{appletId, name, operation});
}

Common::Common(libapdu::u16 appletId, const char* prefix, Family (*describe)()) {
    if (describedOf(appletId)) {
        std::fprintf(stderr, "hostile card: applet %04X described twice\n", appletId);
        std::abort();
    }
    descriptions().push_back(Described{appletId, prefix, describe});
}

const std::vector<Registered>& operationsOf(libapdu::u16 appletId) {
    static std::map<libapdu::u16, std::vector<Registered>> gathered;
    auto found = gathered.find(appletId);
    if (found == gathered.end()) found = gathered.emplace(appletId, gather(appletId)).first;
    return found->second;
}

const Family& familyOf(libapdu::u16 appletId) {
    static std::map<libapdu::u16, Family> described;
    auto found = described.find(appletId);
    if (found == described.end()) {
        const Described* d = describedOf(appletId);
        found = described.emplace(appletId, d ? d->describe() : Family()).first;
    }
    return found->second;
}

}  // namespace hostile
