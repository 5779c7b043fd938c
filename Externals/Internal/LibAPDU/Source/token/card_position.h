// Which selection the card stands on. The facets of one applet share one card: a file system
// that has selected an object relies on the card still standing there when it reads, writes,
// creates or deletes, while the PIN, information, label and key-object facets select objects
// of their own. Every move of the card takes a new mark; a selection that keeps the mark of its
// own select knows the card is still where it left it.
#pragma once

namespace libapdu {

class CCardPosition {
public:
    typedef unsigned long long Mark;

    // The card has moved, or may have: whoever stood on it before no longer does. Gives the
    // mark of the new position, which a selection that just put the card there keeps.
    Mark moved() { return ++m_mark; }
    Mark mark() const { return m_mark; }

private:
    Mark m_mark = 0;
};

}  // namespace libapdu
