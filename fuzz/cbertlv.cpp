// BER-TLV reader over arbitrary bytes: children are walked recursively, and every element
// reached must lie inside the value that encloses it; the only failure allowed is the int 0.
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

void requireInside(const CBERTLV& child, const CBERTLV& parent) {
    std::less<const libapdu::u8*> before;
    if (before(child.begin(), parent.begin()) || before(parent.end(), child.end())) __builtin_trap();
    if (child.end() != child.begin() + child.size()) __builtin_trap();
}

void walk(const CBERTLV& view, int depth) {
    if (depth > MAX_DEPTH) return;
    const libapdu::u8* p = view.begin();
    while (p != view.end()) {
        bool parsed = false;
        tolerate([&] {
            const CBERTLV element(p, view.end());
            requireInside(element, view);
            if (element.asBytes().size() != element.size()) __builtin_trap();
            element.asNumber();
            // Primitive views throw 0 here; constructed ones reach this element or an
            // earlier one of the same tag.
            tolerate([&] {
                const CBERTLV found = view.getChild(element.tag());
                requireInside(found, view);
                if (std::less<const libapdu::u8*>()(element.begin(), found.begin()))
                    __builtin_trap();
                const CBERTLV next = view.getChild(element.tag(), &found);
                requireInside(next, view);
            });
            walk(element, depth + 1);
            p = element.end();
            parsed = true;
        });
        if (!parsed) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    walk(CBERTLV(data, size), 0);
    return 0;
}
