// What no number of card faults may leave behind the provider's calls, however little else a
// call that met more than one of them keeps to: a file holding content that none of its own
// stores left (another file's data under its name), a call that succeeded while a new token
// does not read what it did, and two objects on the card that name one file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cards/simulated_card.h"
#include "provider_model.h"

namespace bridge_testing {

class MustNevers {
public:
    // What the model holds for the card after a step: each file's content is its own from then
    // on, whatever later calls make of it.
    void held(const CardView& card);
    // A store of `data` into the file was called, whatever came of it: the data, and any start
    // of it, over any content the file held or was made with, is the file's own.
    void stored(const FileName& file, const libapdu::bytes& data);
    // A call that returned says the file now begins with `data`, or is gone (no data); a new
    // token must read so until a later call changes the file.
    void succeeded(const FileName& file, std::optional<libapdu::bytes> data);
    // A call that met a fault may have changed the file: what the calls before it said of the
    // file no longer holds.
    void unsettled(const FileName& file);
    // A container went with every file in it.
    void containerGone(libapdu::u16 container);

    // Empty when every file that `view` shows holds content of its own; otherwise which does not.
    std::string foreignContent(const CardView& view) const;
    // The same, and also that `fresh`, what a new token reads, shows what every success since
    // the last such reading said. Those successes are settled when it does.
    std::string checkFresh(const CardView& fresh);

private:
    bool own(const FileName& file, const libapdu::bytes& content) const;

    std::map<FileName, std::vector<libapdu::bytes>> m_held;
    std::map<FileName, std::vector<libapdu::bytes>> m_stored;
    std::map<FileName, std::optional<libapdu::bytes>> m_successes;
};

// Empty when no two objects on the card name one file or folder: on the DataStore card no two
// objects placed at one path by their labels, on the Gost card no two objects that carry one
// path; otherwise the objects. Other families' cards name each file once by their design.
std::string objectsSharingAName(simcards::SimulatedCard& card);

}  // namespace bridge_testing
