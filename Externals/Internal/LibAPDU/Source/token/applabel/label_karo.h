// Token-label facet of the Karo family: the label is a file of exactly its own length,
// 3F00 8000 AAAA, in the 8-bit text of the locale. A new label replaces the file: the old one
// is read, deleted and a new one made at the new length; when a step after the read fails,
// the old file is put back as it was. The card's word that the file is missing, or already
// there, proves nothing on its own: the put-back takes away only a file that this rewrite
// made (or, when it read the old label, one that does not hold it), and puts back only a
// label that it read.
#pragma once

#include <optional>

#include "applabel/label_common.h"
#include "libapdu.helper.h"

namespace libapdu {

class CLabelKaro : public CLabelCommon {
public:
    // Below 3F00, where the Karo file system puts every relative path.
    static const path PATH_TOKENINFO;

    explicit CLabelKaro(IApplet* applet);

    // The whole file, untrimmed.
    bytes read() override;
    // At most 32 bytes, none of them 00 (0x6B00 before anything is sent). A failure raises
    // the failing step's code and leaves the old label. On a token without a label it leaves
    // no label file, or the new label when a failed create may have made the file after all.
    void write(const bytes& label) override;
    u8 encoding() override { return 2; }

private:
    // Whose is the file that stands at the label's path after a failed step.
    enum class Claim {
        // Not known to be this rewrite's: it was there before, or nothing was made.
        None,
        // A create that failed otherwise than "exists" may have made it; on a token whose
        // label the card said was missing, the card cannot tell which.
        Perhaps,
        // Made by this rewrite: its create was confirmed, or the old file's delete was, so
        // that nothing else can stand there.
        Ours,
    };

    static Claim claimAfter(bool oldDeleted, FileCreation creation, bool refusedAsExisting);
    // Deletes the selected old file; true when the card confirmed it. "Not found" is carried
    // on with (false); any other failure puts the old file back if it is gone, then raises.
    bool deleteOldFile(const bytes& old);
    // Makes the directory when needed, then the file at the label's length holding it.
    void makeFile(const bytes& label, FileCreation& creation);
    // What a failed step leaves to do, by whether the old label was read.
    void recover(const bytes& label, const std::optional<bytes>& old, Claim claim);
    // Best effort, after a failed step of a rewrite that read the old label: a file that
    // holds it stays; any other goes, and the old file is made again.
    void putBackOld(const bytes& old, Claim claim);
    // Best effort, after a failed step on a token without a label: a file of this rewrite's
    // goes, and one that perhaps is gets the new label finished in it.
    void finishOrUndoNew(const bytes& label, Claim claim);
};

}  // namespace libapdu
