// The provider's key containers as its operations see them, a plain model of what each
// operation does to them, and what a call that met a card fault may leave behind. The model
// serves one token on the card or several at once: the card is one, each token has its own
// open container and, where directories live in a token's memory alone (Gost), its own
// folders.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "libapdu.h"

namespace bridge_testing {

// File identifier to the file's whole content.
using ContainerFiles = std::map<libapdu::u16, libapdu::bytes>;
// A container file by its container and its identifier.
using FileName = std::pair<libapdu::u16, libapdu::u16>;

// What is on the card: whether the container root E00E / 0B00 is there, and each container
// directly under it with its files.
struct CardView {
    bool root = false;
    std::map<libapdu::u16, ContainerFiles> containers;
};

bool operator==(const CardView& a, const CardView& b);
// A file's size and first bytes, for messages.
std::string fileText(const libapdu::bytes& content);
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

// One operation of the provider, on one of the tokens open on the card.
struct Operation {
    Op op = Op::List;
    std::size_t token = 0;       // which token makes the call (NewToken: which one is replaced)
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
    // Where the token may or may not still see a folder that it kept in its memory alone, the
    // error the call ends with when it does not (or does).
    std::optional<long long> otherError;
    libapdu::bytes content;             // Read
    int size = 0;                       // Size
    std::set<libapdu::u16> containers;  // List
    // List: containers that may be listed besides `containers`, for the same reason.
    std::set<libapdu::u16> mayList;

    bool allows(long long code) const { return code == error || otherError == code; }
    std::string errorText() const;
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
    // The store made room for the file's new content by deleting the file and making it
    // again (DataStore, when the card has no room for a second copy while the file exists).
    bool rewroteAnew = false;
};

class ProviderModel {
public:
    ProviderModel(FamilyRules rules, std::size_t tokens = 1);

    // What `token` reads of the card: the card's containers and, where directories live in
    // memory, the folders that the token surely keeps there.
    CardView state(std::size_t token = 0) const;
    libapdu::u16 openContainer(std::size_t token = 0) const { return m_tokens[token].open; }
    // What a token that keeps nothing in memory reads of the card.
    const CardView& card() const { return m_card; }
    // The files that the card holds in the container; null where it has no such container
    // (a folder that a token keeps in memory holds no file either).
    const ContainerFiles* cardFiles(libapdu::u16 container) const;

    // A call of `token` reaches the card. When another token or a creation reached it since
    // this token's last call, the token has read the card afresh: a folder it kept in memory
    // alone may be kept or not (what stays is the token's to say), unless the token made it
    // and no file has been in it since.
    void reached(std::size_t token);
    // A token that is none of the sequence's read the card: each of them reads it afresh at its
    // next call.
    void readByAnother() { m_lastCaller = NO_CALLER; }
    // What a call that meets no fault gives. `freeMemory` is the room the card reports for
    // new files, or negative where the model does not count it.
    Outcome expect(const Operation& op, long long freeMemory) const;
    // What the result of a call that met no fault tells of the folders its token may keep or
    // not; before apply.
    void learn(const Operation& op, const Outcome& got);
    // A call that met no fault ended as expected.
    void apply(const Operation& op, bool succeeded);
    // What `token` read of the card settles which of the folders it may keep or not it does.
    void settle(std::size_t token, const CardView& seen);

    // Empty when `seen`, what the call's token reads after the call, is a state that a call
    // of `op` that met the fault may leave, whether the call raised or not; otherwise what is
    // wrong. Whatever the call does not name stays as it was, and the root, once there,
    // stays. Old or new means:
    // - openDir: a container that was there, as it was; one that was not, absent, or empty
    //   when the call creates (the root made or not).
    // - closeDir with removal: the container as it was, or gone.
    // - deleteFile: the file as it was, or gone.
    // - storeFile over a file that was there: as it was, or with the data over its start;
    //   where the family writes in place, the data's first bytes (any number of them) over
    //   the old content; on DataStore also gone, but only when the store deleted the file to
    //   make it anew for want of room beside it. A file too small for the data stays as it was.
    // - storeFile of a file that was not there: absent, or whole (the data, then zeros up to
    //   the size it is made with). A container that went while open may come back, empty or
    //   with that file.
    // - readFile, getFileSize, getDirList: nothing changes.
    // Call settle with `seen` first.
    std::string judge(const Operation& op, const CardView& seen, const FaultContext& context) const;
    // Empty when `seen`, what a token reads after a call that met a second fault, differs from
    // `before`, what it read before the call, only where the calls that met faults acted: each
    // file they named as it was, or with anything in it, or gone; each container they named
    // there or gone, with the files they did not name as they were. Whether a file holds what
    // is its own is not judged here. Otherwise what else changed.
    std::string judgeBestEffort(const CardView& before, const CardView& seen,
                                const std::set<FileName>& files,
                                const std::set<libapdu::u16>& containers) const;
    // Takes what the card holds after such a call as the model's state. A container stays
    // open after an open that succeeded or a removal that failed.
    void adopt(const Operation& op, const CardView& seen, bool succeeded);

private:
    // Whether a token sees a folder of its memory (Gost). A folder the token made, and that
    // held no file since, is the token's alone whatever it read of the card later.
    enum class Held { Surely, Maybe };
    struct Folder {
        Held held;
        bool made;
    };
    struct TokenState {
        libapdu::u16 open = 0;
        // Containers that no file on the card stands for.
        std::map<libapdu::u16, Folder> folders;
        std::optional<Folder> root;
    };

    bool maybeHeld(std::size_t token, libapdu::u16 container) const;
    bool rootMaybeHeld(std::size_t token) const;
    // After the card changed from `before` by a call of `token`: a folder that a file went
    // into is no token's alone any more, and the other tokens may or may not still see a
    // container whose last file went.
    void cardChanged(std::size_t token, const CardView& before);
    // The token made the container, and the root above it, where it saw none.
    void makePath(std::size_t token, libapdu::u16 container);
    // The token deleted the last file of `container`: it keeps the folder, and the root when
    // no file is left on the card.
    void keepEmptied(std::size_t token, libapdu::u16 container);
    std::string judgeContainer(const Operation& op, const ContainerFiles* before,
                               const ContainerFiles* seen, const FaultContext& context) const;
    std::string judgeStoredFile(const Operation& op, const libapdu::bytes* before,
                                const libapdu::bytes* seen, const FaultContext& context) const;

    static constexpr std::size_t NO_CALLER = static_cast<std::size_t>(-1);

    FamilyRules m_rules;
    // Where directories live in memory, only the containers that hold files, and the root
    // when there is one.
    CardView m_card;
    std::vector<TokenState> m_tokens;
    std::size_t m_lastCaller = NO_CALLER;
};

// The size a new container file is made with for `length` bytes of data; 0 for a file the
// bridge does not make.
std::size_t newFileSize(int file, std::size_t length);

}  // namespace bridge_testing
