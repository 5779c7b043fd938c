// PIN material held by the bridge: wiped whenever it goes out of scope, failures included.
#pragma once

#include <string>

#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

class CWipedBytes {
public:
    CWipedBytes() {}
    explicit CWipedBytes(libapdu::bytes value) : m_value(std::move(value)) {}
    ~CWipedBytes() { libapdu::wipe(m_value); }
    CWipedBytes(const CWipedBytes&) = delete;
    CWipedBytes& operator=(const CWipedBytes&) = delete;

    libapdu::bytes& get() { return m_value; }

private:
    libapdu::bytes m_value;
};

// Wide text, one UTF-16 unit per element.
class CWipedText {
public:
    CWipedText() {}
    ~CWipedText() { Wipe(m_value); }
    CWipedText(const CWipedText&) = delete;
    CWipedText& operator=(const CWipedText&) = delete;

    std::wstring& get() { return m_value; }

    // Overwrites the text's storage in a way the optimiser cannot drop, then empties it.
    static void Wipe(std::wstring& text);

private:
    std::wstring m_value;
};

}  // namespace APDUSupport
}  // namespace BRNC
