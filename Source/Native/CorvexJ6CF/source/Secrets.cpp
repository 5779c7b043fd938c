// Wiping PIN text the same way the token library wipes its byte strings.
#include "Secrets.h"

#include <openssl/crypto.h>

namespace BRNC {
namespace APDUSupport {

void CWipedText::Wipe(std::wstring& text) {
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

}  // namespace APDUSupport
}  // namespace BRNC
