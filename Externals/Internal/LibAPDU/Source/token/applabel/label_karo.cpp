#include "applabel/label_karo.h"

#include <algorithm>

#include "applabel/label_file.h"

namespace libapdu {

const path CLabelKaro::PATH_TOKENINFO = {0x8000, 0xAAAA};

namespace {

const path LABEL_DIR = {0x8000};

// A create refused because the name is taken (the Karo card's 6408).
constexpr u16 CODE_EXISTS = 0x6A89;

}  // namespace

CLabelKaro::CLabelKaro(IApplet* applet) : CLabelCommon(applet) {}

bytes CLabelKaro::read() { return readLabelFile(applet(), PATH_TOKENINFO); }

void CLabelKaro::write(const bytes& label) {
    refuseLongLabel(label);
    if (std::find(label.begin(), label.end(), 0x00) != label.end()) Raise(0x6B00);

    // The old label is held until the new file is complete; a token that has none yet is no
    // failure.
    const std::optional<bytes> old = readLabelFileIfPresent(applet(), PATH_TOKENINFO);
    const bool oldDeleted = old && deleteOldFile(*old);
    FileCreation creation = FileCreation::NotTried;
    try {
        makeFile(label, creation);
    } catch (const IException& e) {
        recover(label, old, claimAfter(oldDeleted, creation, e.code() == CODE_EXISTS));
        throw;
    } catch (...) {
        recover(label, old, claimAfter(oldDeleted, creation, false));
        throw;
    }
}

CLabelKaro::Claim CLabelKaro::claimAfter(bool oldDeleted, FileCreation creation,
                                         bool refusedAsExisting) {
    if (oldDeleted || creation == FileCreation::Confirmed) return Claim::Ours;
    if (creation == FileCreation::Unconfirmed && !refusedAsExisting) return Claim::Perhaps;
    return Claim::None;
}

bool CLabelKaro::deleteOldFile(const bytes& old) {
    // A delete answered with an error may still have been carried out (its answer lost):
    // only when the file is in fact gone is it made again.
    auto restoreIfGone = [&] {
        bestEffort([&] {
            FileCreation ignored;
            if (!selectLabelFileIfPresent(applet(), PATH_TOKENINFO)) makeFile(old, ignored);
        });
    };
    try {
        applet()->facetsFs()->remove();
        return true;
    } catch (const IException& e) {
        if (e.code() == 0x6A82) return false;
        restoreIfGone();
        throw;
    } catch (...) {
        restoreIfGone();
        throw;
    }
}

void CLabelKaro::makeFile(const bytes& label, FileCreation& creation) {
    // The directory usually exists already; if it cannot be made, the create below says so.
    try {
        const CAdapter a = adapter();
        FileCreatePath(a, LABEL_DIR, FileMakeDirInfo(a));
    } catch (const IException&) {
    }
    const CAdapter a = adapter();
    FileCreateAndWrite(a, PATH_TOKENINFO,
                       FileMakeFileInfo(a, static_cast<u16>(label.size()), false), label, creation);
}

void CLabelKaro::recover(const bytes& label, const std::optional<bytes>& old, Claim claim) {
    if (old)
        putBackOld(*old, claim);
    else
        finishOrUndoNew(label, claim);
}

void CLabelKaro::putBackOld(const bytes& old, Claim claim) {
    bool oldStands = false;
    bestEffort([&] {
        if (!selectLabelFileIfPresent(applet(), PATH_TOKENINFO)) return;
        // Unless this rewrite made it, the file may still be the old one, whose delete said
        // wrongly that it was missing: it stays when it holds the old label. One that does
        // not can only be this rewrite's.
        if (claim != Claim::Ours && FileRead(adapter()) == old) {
            oldStands = true;
            return;
        }
        applet()->facetsFs()->remove();
    });
    if (oldStands) return;
    bestEffort([&] {
        FileCreation ignored;
        makeFile(old, ignored);
    });
}

void CLabelKaro::finishOrUndoNew(const bytes& label, Claim claim) {
    if (claim == Claim::None) return;
    bestEffort([&] {
        if (!selectLabelFileIfPresent(applet(), PATH_TOKENINFO)) return;
        if (claim == Claim::Ours) {
            applet()->facetsFs()->remove();
            return;
        }
        // A file the failed create made has the new label's length; once written it holds
        // the new label, whichever file it is. A file of any other length was there before.
        IAppFS* fs = applet()->facetsFs();
        if (fs->info().size == label.size()) fs->write(label, 0);
    });
}

}  // namespace libapdu
