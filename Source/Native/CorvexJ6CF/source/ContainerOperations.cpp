// Key containers as directories under E00E / 0B00, their files, the serial number and the
// user PIN, all through the facets of the token's current applet.
#include <cstdlib>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "ContainerFiles.h"
#include "Secrets.h"
#include "best_effort.h"
#include "card_outcome.h"
#include "libapdu.helper.h"
#include "libapdu.internal.h"

namespace BRNC {
namespace APDUSupport {

namespace {

const libapdu::u16 FILE_NOT_FOUND = 0x6A82;
const libapdu::u16 NOT_ENOUGH_SPACE = 0x6A84;
const libapdu::u8 FILE_TYPE = 1;
const libapdu::u8 DIRECTORY_TYPE = 2;
const libapdu::u8 FREE_ACCESS = 0;
const std::size_t LARGEST_FILE = 0xFFFF;

// Selects the path; false when the card says an element of it is missing.
bool SelectIfPresent(libapdu::IToken& token, const libapdu::path& p) {
    try {
        token.fs()->select(p);
        return true;
    } catch (const libapdu::IException& e) {
        if (e.code() != FILE_NOT_FOUND) throw;
    }
    return false;
}

// Lower-case hexadecimal without leading zeros.
void AppendHex(std::wstring& out, unsigned value) {
    wchar_t digits[2 * sizeof(unsigned)];
    std::size_t n = 0;
    do {
        digits[n++] = L"0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0) out.push_back(digits[--n]);
}

// The PIN up to its first U+0000, as the bytes the PIN facet's encoding gives.
libapdu::bytes PinBytes(libapdu::IAppPin& pin, const std::wstring& text) {
    CWipedText cut;
    cut.get().assign(text, 0, text.find(L'\0'));
    return libapdu::IConvert::wstring_to_bytes(cut.get(), pin.encoding());
}

void SelectUserPin(libapdu::IAppPin& pin) {
    const libapdu::path user = pin.pathUser();
    pin.select(user);
}

void LoginWith(libapdu::IAppPin& pin, const std::wstring& text) {
    CWipedBytes secret(PinBytes(pin, text));
    pin.login(secret.get());
}

// The user PIN's reference, the access byte of protected container files.
libapdu::u8 UserPinAccess(libapdu::IToken& token) {
    return libapdu::PinExtractAccess(token.pin()->pathUser());
}

// Takes back a file that this call made and could not write: made at its full size, it would
// hold neither what the container held before (no file) nor the data. Where the card says
// there is no such file, there is nothing to take back. Best effort: the caller hears of the
// failure that brought it here, not of this one.
void RemoveMadeFile(libapdu::IToken& token, const libapdu::path& file) {
    libapdu::bestEffort([&] {
        if (SelectIfPresent(token, file)) token.fs()->remove();
    });
}

}  // namespace

unsigned short CAPDUTokenModule::ConvertDir(std::string& name) {
    // The C library reads the name exactly as "%x" does: leading white space, a sign, 0x or
    // 0X, then hexadecimal digits up to the first other character. A negative name wraps to
    // a value far above any file identifier.
    const unsigned long value = std::strtoul(name.c_str(), nullptr, 16);
    // 0 is how the module records that no container is open: a container cannot bear it.
    if (value == 0 || value > 0xFFFF) RaiseBridgeError(ERROR_NAME_OUT_OF_RANGE);
    return static_cast<unsigned short>(value);
}

void CAPDUTokenModule::OpenDir(long long tokenKey, std::string name, unsigned char create) {
    // Whatever happens next, the container open before is closed.
    SetOpenedDir(tokenKey, 0);
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    const unsigned short container = ConvertDir(name);
    const libapdu::path p = ContainerPath(container);

    if (!SelectIfPresent(*token.get(), p)) {
        if (create == 0) libapdu::Raise(FILE_NOT_FOUND);
        libapdu::FileCreatePath(libapdu::TokenToAdapter(token.get()), p,
                                libapdu::CFileInfo(DIRECTORY_TYPE, 0, FREE_ACCESS, FREE_ACCESS));
    }
    SetOpenedDir(tokenKey, container);
}

void CAPDUTokenModule::CloseDir(long long tokenKey, unsigned char remove) {
    const unsigned short container = OpenedDir(tokenKey);
    if (remove != 0) {
        sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
        token->fs()->select(ContainerPath(container));
        token->fs()->remove();
    }
    SetOpenedDir(tokenKey, 0);
}

std::wstring CAPDUTokenModule::GetDirList(long long tokenKey) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    token->fs()->select(CONTAINER_ROOT);
    const std::vector<libapdu::u16> containers = token->fs()->list(DIRECTORY_TYPE);
    std::wstring text;
    for (libapdu::u16 id : containers) {
        AppendHex(text, id);
        text.push_back(L'\\');
    }
    if (!text.empty()) text.pop_back();
    return text;
}

void CAPDUTokenModule::StoreFile(long long tokenKey, int fileId, std::vector<unsigned char>& data,
                                 unsigned char) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    const unsigned short container = OpenedDir(tokenKey);
    const libapdu::path filePath = ContainerFilePath(container, fileId);

    // The file was not there when this call looked, and nobody else reaches the card during
    // the call: whatever stands under its name after this call's create is this call's.
    bool made = false;
    if (SelectIfPresent(*token.get(), filePath)) {
        // Writing more than the file holds would overwrite its first blocks and then fail,
        // destroying the key material it kept.
        if (token->fs()->info().size < data.size()) libapdu::Raise(NOT_ENOUGH_SPACE);
    } else if (const MvFileInfo* entry = FindContainerFile(fileId)) {
        const std::size_t size = entry->CalcInitFileSize(data.size());
        if (size > LARGEST_FILE) libapdu::Raise(NOT_ENOUGH_SPACE);
        const libapdu::path dir = ContainerPath(container);
        libapdu::FileCreatePath(libapdu::TokenToAdapter(token.get()), dir,
                                libapdu::CFileInfo(DIRECTORY_TYPE, 0, FREE_ACCESS, FREE_ACCESS));
        token->fs()->select(dir);
        const libapdu::u8 readAccess =
            (entry->m_flags & MvFileInfo::READ_PROTECTED) ? UserPinAccess(*token.get()) : FREE_ACCESS;
        const libapdu::u8 writeAccess = UserPinAccess(*token.get());
        try {
            token->fs()->create(static_cast<libapdu::u16>(fileId & 0xFFFF),
                                libapdu::CFileInfo(FILE_TYPE, static_cast<libapdu::u16>(size),
                                                   readAccess, writeAccess));
        } catch (const libapdu::IException& e) {
            // Unless the card said the name was taken, the file may stand made all the same
            // (the create's answer lost, or a step after it failed): the card is asked.
            if (!libapdu::cardHasItAlready(e)) RemoveMadeFile(*token.get(), filePath);
            throw;
        } catch (...) {
            RemoveMadeFile(*token.get(), filePath);
            throw;
        }
        made = true;
    }
    try {
        token->fs()->select(filePath);
        token->fs()->write(data, 0);
    } catch (...) {
        if (made) RemoveMadeFile(*token.get(), filePath);
        throw;
    }
}

void CAPDUTokenModule::ReadFile(long long tokenKey, int fileId, int,
                                std::vector<unsigned char>& buffer) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    const unsigned short container = OpenedDir(tokenKey);
    token->fs()->select(ContainerFilePath(container, fileId));
    token->fs()->read(buffer, 0);
}

int CAPDUTokenModule::GetFileSize(long long tokenKey, int fileId) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    const unsigned short container = OpenedDir(tokenKey);
    token->fs()->select(ContainerFilePath(container, fileId));
    return token->fs()->info().size;
}

void CAPDUTokenModule::DeleteFile(long long tokenKey, int fileId) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    const unsigned short container = OpenedDir(tokenKey);
    token->fs()->select(ContainerFilePath(container, fileId));
    token->fs()->remove();
}

std::wstring CAPDUTokenModule::GetSmartcardID(long long tokenKey) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    const libapdu::bytes id = token->info()->id(2);
    std::wstring text;
    for (libapdu::u8 b : id) {
        AppendHex(text, b);
        text.push_back(L'\\');
    }
    return text;
}

void CAPDUTokenModule::LoginTo(long long tokenKey, const std::wstring& pin) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    SelectUserPin(*token->pin());
    LoginWith(*token->pin(), pin);
}

void CAPDUTokenModule::LogoutFrom(long long tokenKey) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    token->pin()->logout();
}

void CAPDUTokenModule::ChangePin(long long tokenKey, const std::wstring& oldPin,
                                 const std::wstring& newPin) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    SelectUserPin(*token->pin());
    LoginWith(*token->pin(), oldPin);
    SelectUserPin(*token->pin());
    CWipedBytes secret(PinBytes(*token->pin(), newPin));
    token->pin()->change(secret.get());
}

}  // namespace APDUSupport
}  // namespace BRNC
