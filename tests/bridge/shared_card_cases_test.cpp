// The smallest sequences in which two tokens of one card, called in turn from one thread with
// no fault, each kept its own copy of what it had read of the card, so that a stale copy undid
// or hid what the other token did while every call succeeded. Each case runs on the card of
// every family the bridge probes, through the provider sequence with two tokens: every call
// must end as the plain model says, and a new token must then read the card as the calls
// left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_sequence.h"

namespace {

using bridge_testing::Op;
using bridge_testing::Operation;
using bridge_testing::ProviderSequence;
using bridge_testing::SequenceFamily;
using testing_support::CardFault;

const std::size_t A = 0;
const std::size_t B = 1;

Operation openDir(std::size_t token, libapdu::u16 container, bool create) {
    Operation op;
    op.op = Op::Open;
    op.token = token;
    op.container = container;
    op.flag = create;
    return op;
}

Operation closeDir(std::size_t token, bool remove) {
    Operation op;
    op.op = Op::Close;
    op.token = token;
    op.flag = remove;
    return op;
}

// `length` bytes that tell this store from every other.
Operation storeFile(std::size_t token, int file, std::size_t length) {
    Operation op;
    op.op = Op::Store;
    op.token = token;
    op.file = file;
    op.data.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        op.data[i] = static_cast<libapdu::u8>(0x11 * (token + 1) + i);
    return op;
}

Operation deleteFile(std::size_t token, int file) {
    Operation op;
    op.op = Op::Delete;
    op.token = token;
    op.file = file;
    return op;
}

struct SharedCardCase {
    const char* name;
    std::vector<Operation> steps;
};

const SharedCardCase CASES[] = {
    {"the second store of a new file, by the token that had not seen the first, goes into it",
     {openDir(B, 0xCC00, true), openDir(A, 0xCC00, true), storeFile(B, 0xF002, 8),
      storeFile(A, 0xF002, 60)}},
    {"a container made after the other token made its own stays",
     {openDir(A, 0xCC00, false), openDir(B, 0xCC00, true), openDir(A, 0xCC1D, true),
      storeFile(A, 0xF004, 20)}},
    {"a file that one token stored and deleted after the other stored it goes",
     {openDir(A, 0xCC1D, true), openDir(B, 0xCC1D, true), storeFile(A, 0xF001, 20),
      storeFile(B, 0xF001, 30), deleteFile(B, 0xF001)}},
    {"a container that the other token stored a file into is not removed as empty",
     {openDir(B, 0xCC00, true), openDir(A, 0xCC00, true), storeFile(A, 0xF001, 20),
      closeDir(B, true)}},
    {"a file deleted after the other token stored it goes",
     {openDir(A, 0xCC00, true), openDir(B, 0xCC00, true), storeFile(A, 0xF001, 20),
      storeFile(B, 0xF001, 30), deleteFile(A, 0xF001)}},
};

class SharedCardCases : public ::testing::TestWithParam<SequenceFamily> {};

TEST_P(SharedCardCases, CallsAlternatingBetweenTwoTokensLeaveTheCardAsTheCallsSaid) {
    for (const SharedCardCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ProviderSequence run(GetParam(), 0, CardFault{}, 2);
        const std::string story = run.run(c.steps);
        if (!story.empty()) ADD_FAILURE() << story;
    }
}

INSTANTIATE_TEST_SUITE_P(ProbedFamilies, SharedCardCases,
                         ::testing::ValuesIn(bridge_testing::sequenceFamilies()),
                         [](const ::testing::TestParamInfo<SequenceFamily>& info) {
                             return std::string(info.param.card);
                         });

}  // namespace
