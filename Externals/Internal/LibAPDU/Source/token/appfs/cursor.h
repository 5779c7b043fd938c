// The cursor of the file systems that keep one: what their caller selected, and whether the
// card still stands there.
#pragma once

#include <functional>
#include <utility>

#include "card_outcome.h"
#include "libapdu.internal.h"

namespace libapdu {

// What a file system that keeps a cursor has selected: the path from the master file that its
// last successful select sent, and what the card said of that object. The commands that act
// on the card's current object (create, delete, list, read, write) rely on it, so they go out
// only while it is known: after a successful select, until the facet forgets the card, a
// select fails in a way that leaves unknown where the card stands, or a command of its own
// moves the card elsewhere. Otherwise they are refused with 0x6900 before anything is sent,
// and the caller selects again.
//
// The selection is the caller's alone. The applet's other facets select objects of their own
// (a PIN's directory, a flag or label file, a key) on the card the file system shares with
// them; each such select marks the card moved (CCardPosition). A command of the file system
// then first selects its caller's path again, so that it acts where its caller left it, never
// where another facet's work left the card.
class CCursor {
public:
    // `selectAgain` selects a path from the master file as the family's select does,
    // standing the cursor on it.
    CCursor(IApplet* applet, std::function<void(const path&)> selectAgain)
        : m_position(applet->cardPosition()), m_selectAgain(std::move(selectAgain)) {}

    // Runs commands that move the card: a select's exchanges, which end by standing the
    // cursor on what they selected, or a delete of the card's current object. Only the card's
    // refusal to carry a command out says that the card stayed where it was; after any other
    // failure (a broken transport, a lost answer, a status that does not say so, an answer
    // that cannot be read) the cursor is lost, and the card marked moved, before the failure
    // goes on.
    template <class Commands>
    void moving(Commands&& commands) {
        knowingWhereTheCardStands(commands, cardDidNotCarryOut, [this] {
            lose();
            m_position.moved();
        });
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

    // The card stands on `where` now, put there by this cursor's select.
    void stand(path where, const CFileInfo& object) {
        m_path = std::move(where);
        m_object = object;
        m_known = true;
        m_mark = m_position.moved();
    }
    void lose() {
        m_path.clear();
        m_object = CFileInfo();
        m_known = false;
    }

    bool known() const { return m_known; }
    // Each raises 0x6900 while the cursor is not known. Before it answers, the card is made to
    // stand on the selection again where another selection moved it: these are for the
    // commands that act on the card's current object.
    void require();
    const path& where();
    const CFileInfo& object();
    // The selection as the caller left it, whatever the card stands on now; nothing is sent.
    // Both raise 0x6900 while the cursor is not known.
    const path& selectedPath() const;
    const CFileInfo& selectedObject() const;

private:
    CCardPosition& m_position;
    std::function<void(const path&)> m_selectAgain;
    path m_path;
    CFileInfo m_object;
    bool m_known = false;
    // The card's position when this cursor's select put it there.
    CCardPosition::Mark m_mark = 0;
};

}  // namespace libapdu
