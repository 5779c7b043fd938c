// The FCP templates of the simulated Vuvizoduv card: what its SELECT answers about an
// object, and what its CREATE FILE and attribute UPDATE take.
#pragma once

#include "cards/vuvizoduv_tree.h"

namespace simcards {

// 62 { 83 FID, 87 kind, 80 size, 86 attributes, 84 name and 85 proprietary when the object
// has them, 8A life cycle }. A DF's size reads 0000.
libapdu::bytes fcpOf(const VuvizoduvObject& object);

struct CreateTemplate {
    libapdu::u16 fid = 0;
    libapdu::u16 size = 0;
    bool hasSize = false;
    libapdu::u8 lifeCycle = 0x04;
    libapdu::bytes attributes;
    libapdu::bytes name;
    libapdu::bytes proprietary;
};

// The data of CREATE FILE: exactly one template 62 holding a two-byte 83 and, when present,
// a two-byte 80; false for anything else.
bool readCreateTemplate(const libapdu::bytes& data, CreateTemplate& out);

// The data of the attribute UPDATE: exactly one template 62 holding 86.
bool readAttributeUpdate(const libapdu::bytes& data, libapdu::bytes& attributes);

}  // namespace simcards
