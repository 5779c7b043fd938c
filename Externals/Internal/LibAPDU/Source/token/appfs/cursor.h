// The cursor of the file systems that keep one: where the card stands, as far as the facet
// knows it.
#pragma once

#include <utility>

#include "card_outcome.h"

namespace libapdu {

// Where a file system that keeps a cursor stands on the card: the path from the master file
// that its last successful select sent, and what the card said of that object. The commands
// that act on the card's current object (create, delete, list, read, write) rely on it, so
// they go out only while it is known: after a successful select, until the facet forgets the
// card, a select fails in a way that leaves unknown where the card stands, or a command of its
// own moves the card elsewhere. Otherwise they are refused with 0x6900 before anything is sent,
// and the caller selects again.
class CCursor {
public:
    // Runs commands that move the card: a select's exchanges, which end by standing the
    // cursor on what they selected, or a delete of the card's current object. Only the card's
    // refusal to carry a command out says that the card stayed where it was; after any other
    // failure (a broken transport, a lost answer, a status that does not say so, an answer
    // that cannot be read) the cursor is lost before the failure goes on.
    template <class Commands>
    void moving(Commands&& commands) {
        knowingWhereTheCardStands(commands, cardDidNotCarryOut, [this] { lose(); });
    }

    // Runs commands sent after the facet moved the card away from the caller's selection (to
    // the parent of what a remove deletes): where they fail, the cursor is lost, so that
    // nothing tried again acts where the caller did not select.
    template <class Commands>
    void awayFromTheSelection(Commands&& commands) {
        try {
            commands();
        } catch (...) {
            lose();
            throw;
        }
    }

    void stand(path where, const CFileInfo& object) {
        m_path = std::move(where);
        m_object = object;
        m_known = true;
    }
    void lose() {
        m_path.clear();
        m_object = CFileInfo();
        m_known = false;
    }

    bool known() const { return m_known; }
    // Each raises 0x6900 while the cursor is not known.
    void require() const;
    const path& where() const;
    const CFileInfo& object() const;

private:
    path m_path;
    CFileInfo m_object;
    bool m_known = false;
};

}  // namespace libapdu
