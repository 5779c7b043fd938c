// One seeded sequence of file-system calls (select, create, write, read, list, info, remove)
// made by two tokens that share one family's simulated card, straight on the tokens' file-system
// facets, with calls of the tokens' PIN, information and label facets between them, checked
// against a plain model of the card's tree, its login and its user PIN; see
// fs_sequences_test.cpp for what the model allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "family_tokens.h"
#include "support/operation_sequences.h"

namespace fs_testing {

// How a family's facet stands towards its selection; what the model derives from it.
struct SequenceFamily {
    FamilyCard card;
    // Shown in test names and stories.
    const char* name;
    // The file system switched to after opening; 0 keeps the one the applet opens with.
    libapdu::u16 layout;
    // A forgotten card, or a failed select, makes the next operation select the caller's last
    // successful path again and act there, instead of refusing.
    bool selectsAgain;
    // A create or remove ends with a write elsewhere on the card: afterwards the facet's
    // selection is unknown.
    bool changeMovesTheCard;
    // Folders live in the facet's memory: the card keeps files, each with its path, and a new
    // token shows the folders those paths pass through.
    bool foldersInMemory;
    // What a new file holds before its first write.
    libapdu::u8 fill;
    // The folders inside a folder are folders of their own on the card, which a remove of the
    // outer one leaves behind, to come back when a folder of that name is made again: the
    // sequences remove no folder that holds folders.
    bool innerFoldersOutliveTheirFolder = false;
    // Opening a token ends the card's login: its start-up selects the applet again, or the
    // master file, which the card takes for the end of the session.
    bool openingEndsLogin = false;
    // The card keeps a label that the label facet reads and writes.
    bool keepsLabel = true;
};

inline void PrintTo(const SequenceFamily& family, std::ostream* out) { *out << family.name; }

struct SequenceResult {
    // Empty when the tokens kept to the model; otherwise what broke, and the sequence's story.
    std::string failure;
    // Set with `failure` when the sequence left the model by way of an outcome that stays by
    // design: what that outcome is. Such a sequence is counted and named, not failed.
    const char* accepted = nullptr;
    // The card numbers of the commands that the sequence's calls sent, where a fault may be
    // placed.
    std::vector<std::size_t> operationCommands;
};

// `fault` is picked among `operationCommands`, those of the same seed's run without a fault;
// it meets the operation command of the same rank in this run.
SequenceResult runFsSequence(const SequenceFamily& family, std::uint32_t seed,
                             const testing_support::CardFault& fault = {},
                             const std::vector<std::size_t>& operationCommands = {});

}  // namespace fs_testing
