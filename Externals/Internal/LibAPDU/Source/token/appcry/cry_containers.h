// What the key-object facets share that present a token's RSA keys and certificates as the
// containers of a finder: the list read once, and again after the card was forgotten (a
// search that failed is made again), the lookup of a container by its path, the selected
// container's record and the provider record of RSA keys.
#pragma once

#include <vector>

#include "appcry/cry_common.h"

namespace libapdu {

template <typename Finder>
class CCryContainers : public CCryCommon, public ICardMemory {
public:
    // Reads the container list; the first search that comes through is kept until the card
    // is forgotten.
    void init();
    // The provider record of 0x1001 (RSA); any other identifier raises 0xFACE.
    CCryptoProvider provider(u16 id) override;
    // One path per container, in the finder's order; the kind is not used.
    std::vector<path> list(u16 kind) override;
    CCryptoInfo info() override { return current; }
    bytes encrypt(const bytes& data) override;
    // The container list is read again when next needed, and no container is selected: the
    // key the card was prepared for may have been changed by another party.
    void forgetCard() override;

protected:
    // Key lengths in bytes.
    CCryContainers(IApplet* applet, std::vector<u16> keySizes);

    // The last container with this path (the list is read first). An empty path or one no
    // container has raises 0x6A82 and leaves `current` a default record.
    const CCryptoInfo& container(const path& p);

    CCryptoProvider providerInfo;
    CCryptoInfo current;
    std::vector<CCryptoInfo> containers;
    bool inited = false;
};

template <typename Finder>
CCryContainers<Finder>::CCryContainers(IApplet* applet, std::vector<u16> keySizes)
    : CCryCommon(applet) {
    providerInfo.providerId = 0x1001;
    providerInfo.keySizes = std::move(keySizes);
    providerInfo.usage = 3;
}

template <typename Finder>
void CCryContainers<Finder>::init() {
    if (inited) return;
    const Finder finder(adapter());
    containers = finder.containers();
    // Only a search that came through is kept: one that failed is tried again at the next
    // call rather than standing for a token without keys.
    inited = true;
}

template <typename Finder>
CCryptoProvider CCryContainers<Finder>::provider(u16 id) {
    if (id != providerInfo.providerId) Raise(0xFACE);
    return providerInfo;
}

template <typename Finder>
std::vector<path> CCryContainers<Finder>::list(u16) {
    init();
    std::vector<path> paths;
    paths.reserve(containers.size());
    for (const CCryptoInfo& c : containers) paths.push_back(c.path);
    return paths;
}

template <typename Finder>
bytes CCryContainers<Finder>::encrypt(const bytes&) {
    Raise(0xFACE);
}

template <typename Finder>
void CCryContainers<Finder>::forgetCard() {
    containers.clear();
    inited = false;
    current = CCryptoInfo();
}

template <typename Finder>
const CCryptoInfo& CCryContainers<Finder>::container(const path& p) {
    init();
    if (p.empty()) Raise(0x6A82);
    const CCryptoInfo* found = nullptr;
    // With two containers of one path the later one counts.
    for (const CCryptoInfo& c : containers)
        if (c.path == p) found = &c;
    if (!found) {
        current = CCryptoInfo();
        Raise(0x6A82);
    }
    return *found;
}

}  // namespace libapdu
