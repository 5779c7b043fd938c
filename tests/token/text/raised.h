// The code a conversion raises through the hook, or -1 when it returns normally.
#pragma once

#include "libapdu.h"

template <typename Body>
int raisedCode(Body body) {
    try {
        body();
    } catch (const libapdu::IException& e) {
        return e.code();
    }
    return -1;
}
