// A step that undoes or mends what a failed operation left behind (a label put back, a file
// just made taken away): a failure of its own is dropped, so that the caller goes on to raise
// the failure that called for it.
#pragma once

namespace libapdu {

template <class Step>
void bestEffort(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace libapdu
