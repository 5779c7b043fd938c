// The provider's key containers as its operations see them, a plain model of what each
// operation does to them, and what a call that met a card fault may leave behind.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "libapdu.h"

namespace bridge_testing {

// File identifier to the file's whole content.
using ContainerFiles = std::map<libapdu::u16, libapdu::bytes>;

// What is on the card: whether the container root E00E / 0B00 is there, and each container
// directly under it with its files.
struct CardView {
    bool root = false;
    std::map<libapdu::u16, ContainerFiles> containers;
};

bool operator==(const CardView& a, const CardView& b);
inline bool operator!=(const CardView& a, const CardView& b) { return !(a == b); }
std::string describe(const CardView& view);

// Reads every container and every file in it, whole, through the token's file system. Raises
// what the token raises.
CardView observe(libapdu::IToken& token);

// No error: the call returned.
constexpr long long SUCCEEDED = -1;
// The card's transport broke down.
constexpr long long TRANSPORT_BROKEN = -2;

enum class Op { Open, Close, Store, Read, Size, Delete, List, NewToken };

// One operation of the provider.
struct Operation {
    Op op = Op::List;
    libapdu::u16 container = 0;  // Open
    bool flag = false;           // Open: create; Close: remove
    int file = 0;                // Store, Read, Size, Delete
    libapdu::bytes data;         // Store
    std::size_t length = 0;      // Read: the size of the caller's buffer

    std::string describe() const;
};

// What the model expects of a call: its error (or SUCCEEDED) and, when it succeeds, its result.
struct Outcome {
    long long error = SUCCEEDED;
    libapdu::bytes content;             // Read
    int size = 0;                       // Size
    std::set<libapdu::u16> containers;  // List
};

std::string codeText(long long code);

// Where the card families differ in what the provider's operations do.
struct FamilyRules {
    // A write goes into the file in place, one piece after another: a write that fails part
    // way leaves the first pieces of the data over the old content.
    bool writesInPlace;
    // The error a container that holds files is refused removal with; 0 when it goes with
    // its files.
    long long filledContainerRefusal;
    // Directories live in the facet's memory only, and come back on a new token only as the
    // path of a file below them (Gost): a new token finds no empty container, and no root
    // when no file is left.
    bool directoriesInMemory;
};

// What a call that met the card's fault did besides its outcome.
struct FaultContext {
    // A create that raised sent the command that failed: whether the card made the file is
    // not known to the caller.
    bool createUnconfirmed = false;
    // The store made room for the file's new content by deleting the file and making it
    // again (DataStore, when the card has no room for a second copy while the file exists).
    bool rewroteAnew = false;
};

class ProviderModel {
public:
    explicit ProviderModel(FamilyRules rules) : m_rules(rules) {}

    const CardView& state() const { return m_state; }
    libapdu::u16 openContainer() const { return m_open; }

    // What a call that meets no fault gives. `freeMemory` is the room the card reports for
    // new files, or negative where the model does not count it.
    Outcome expect(const Operation& op, long long freeMemory) const;
    // A call that met no fault ended as expected.
    void apply(const Operation& op, bool succeeded);

    // Empty when `seen` is a state that a call of `op` that met the fault may leave, whether
    // the call raised or not; otherwise what is wrong. Whatever the call does not name stays
    // as it was, and the root, once there, stays. Old or new means:
    // - openDir: a container that was there, as it was; one that was not, absent, or empty
    //   when the call creates (the root made or not).
    // - closeDir with removal: the container as it was, or gone.
    // - deleteFile: the file as it was, or gone.
    // - storeFile over a file that was there: as it was, or with the data over its start;
    //   where the family writes in place, the data's first bytes (any number of them) over
    //   the old content; on DataStore also gone, but only when the store deleted the file to
    //   make it anew for want of room beside it. A file too small for the data stays as it was.
    // - storeFile of a file that was not there: absent, or whole (the data, then zeros up to
    //   the size it is made with); made but unwritten (all zeros) only when a create that
    //   raised sent the failed command. A container that went while open may come back, empty
    //   or with that file.
    // - readFile, getFileSize, getDirList: nothing changes.
    std::string judge(const Operation& op, const CardView& seen, const FaultContext& context) const;
    // Takes what the card holds after such a call as the model's state. A container stays
    // open after an open that succeeded or a removal that failed.
    void adopt(const Operation& op, const CardView& seen, bool succeeded);

private:
    void forgetEmptyContainers();
    std::string judgeContainer(const Operation& op, const ContainerFiles* before,
                               const ContainerFiles* seen, const FaultContext& context) const;
    std::string judgeStoredFile(const Operation& op, const libapdu::bytes* before,
                                const libapdu::bytes* seen, const FaultContext& context) const;

    FamilyRules m_rules;
    CardView m_state;
    libapdu::u16 m_open = 0;
};

// The size a new container file is made with for `length` bytes of data; 0 for a file the
// bridge does not make.
std::size_t newFileSize(int file, std::size_t length);

}  // namespace bridge_testing
