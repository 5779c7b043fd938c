// SIMPLE-TLV reader over arbitrary bytes: every element reached by scanning and by tag must
// lie inside the value that encloses it; the only failure allowed is the int 0.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "tlv.h"

namespace {

const int MAX_DEPTH = 32;

template <typename Body>
void tolerate(Body body) {
    try {
        body();
    } catch (int value) {
        if (value != 0) __builtin_trap();
    }
}

void requireInside(const CTLV& child, const CTLV& parent) {
    std::less<const libapdu::u8*> before;
    if (before(child.begin(), parent.begin()) || before(parent.end(), child.end())) __builtin_trap();
    if (child.end() != child.begin() + child.size()) __builtin_trap();
}

// Every element of the view's value in turn, and the value of each as a sequence of its own.
void walk(const CTLV& view, int depth) {
    if (depth > MAX_DEPTH) return;
    const libapdu::u8* p = view.begin();
    while (p != view.end()) {
        bool parsed = false;
        tolerate([&] {
            const CTLV element(p, view.end());
            requireInside(element, view);
            if (element.asBytes().size() != element.size()) __builtin_trap();
            element.asNumber();
            // Looking the tag up again reaches this element or an earlier one of that tag.
            const CTLV found = view.getChild(element.tag());
            if (std::less<const libapdu::u8*>()(element.begin(), found.begin())) __builtin_trap();
            walk(element, depth + 1);
            p = element.end();
            parsed = true;
        });
        if (!parsed) return;
    }
}

// Every element of one tag, through the earlier-child form of the lookup.
void everyOfTag(const CTLV& view, libapdu::u32 tag) {
    tolerate([&] {
        CTLV child = view.getChild(tag);
        for (std::size_t n = 0; n <= view.size(); ++n) {
            requireInside(child, view);
            child = view.getChild(tag, &child);
        }
        __builtin_trap();  // each lookup moves forward, so the value runs out first
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CTLV root(data, size);
    walk(root, 0);
    if (size > 0) everyOfTag(root, data[0]);
    return 0;
}
