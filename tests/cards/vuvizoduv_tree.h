// The file tree of the simulated Vuvizoduv card: ISO 7816-4 DFs, EFs and key files under the
// master file 3F00, each with its security attributes (tag 86 pairs, access conditions at
// the odd bytes), DFs and some EFs with a name (tag 84), and the card's selection: a
// current DF and, inside it, possibly a current EF. Memory is counted per object and byte.
// The tree knows nothing of APDUs; the applet turns commands into calls on it.
#pragma once

#include <memory>
#include <vector>

#include "libapdu.h"

namespace simcards {

struct VuvizoduvObject {
    // Kinds as the FCP's tag 87 spells them.
    static constexpr libapdu::u8 DF = 0x38;
    static constexpr libapdu::u8 EF = 0x01;
    static constexpr libapdu::u8 KEY_FILE = 0x08;
    // A PIN or biometric object; it has no body and no children.
    static constexpr libapdu::u8 PIN = 0x0A;

    libapdu::u16 fid = 0;
    libapdu::u8 kind = DF;
    libapdu::u8 lifeCycle = 0x04;
    libapdu::bytes name;
    libapdu::bytes attributes;
    // Tag 85, the card's proprietary parameters (key files, and PIN objects later on).
    libapdu::bytes proprietary;
    // The body of an EF or key file; its length is the size.
    libapdu::bytes content;
    VuvizoduvObject* parent = nullptr;
    std::vector<std::unique_ptr<VuvizoduvObject>> children;

    bool isDf() const { return kind == DF; }
    // The path from 3F00, 3F00 included.
    libapdu::path pathFromMf() const;
};

class VuvizoduvTree {
public:
    // Each object costs this much memory besides its content.
    static constexpr std::size_t OBJECT_OVERHEAD = 16;

    // The master file alone, selected.
    VuvizoduvTree();

    VuvizoduvObject& mf() { return *m_mf; }

    // Lookups; null when nothing matches.
    VuvizoduvObject* find(const libapdu::path& fromMf) const;
    // The first DF in the whole tree, depth first, whose name is exactly `name`.
    VuvizoduvObject* findDfName(const libapdu::bytes& name) const;
    static VuvizoduvObject* childOf(const VuvizoduvObject& dir, libapdu::u16 fid);

    // Selection: a DF becomes the current DF; an EF or key file becomes current inside its
    // parent.
    void select(VuvizoduvObject& object);
    VuvizoduvObject& currentDf() const { return *m_currentDf; }
    // The current EF or key file, or else the current DF.
    VuvizoduvObject& current() const { return m_currentFile ? *m_currentFile : *m_currentDf; }
    VuvizoduvObject* currentFile() const { return m_currentFile; }

    // Adds below a DF and gives the new object; the selection does not move.
    VuvizoduvObject& add(VuvizoduvObject& dir, std::unique_ptr<VuvizoduvObject> object);
    // Deletes an object other than the MF with everything below it; its parent becomes the
    // current DF.
    void remove(VuvizoduvObject& object);

    // Whether a DF anywhere carries this name.
    bool dfNameTaken(const libapdu::bytes& name) const { return findDfName(name) != nullptr; }

    void setMemoryTotal(std::size_t bytes) { m_total = bytes; }
    std::size_t memoryTotal() const { return m_total; }
    std::size_t memoryUsed() const;
    std::size_t memoryFree() const;

    // Setting up: a DF or EF at a path from 3F00 whose parent exists; std::invalid_argument
    // otherwise. Nothing is charged against a limit.
    VuvizoduvObject& makeDf(const libapdu::path& p, libapdu::bytes attributes,
                            libapdu::bytes name = {});
    VuvizoduvObject& makeEf(const libapdu::path& p, libapdu::bytes content,
                            libapdu::bytes attributes);

private:
    VuvizoduvObject& makeAt(const libapdu::path& p, libapdu::u8 kind, libapdu::bytes attributes,
                            libapdu::bytes content, libapdu::bytes name);

    std::unique_ptr<VuvizoduvObject> m_mf;
    VuvizoduvObject* m_currentDf;
    VuvizoduvObject* m_currentFile = nullptr;
    std::size_t m_total = 32 * 1024;
};

}  // namespace simcards
