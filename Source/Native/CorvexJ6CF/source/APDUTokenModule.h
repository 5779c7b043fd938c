// The bridge's one object: the open tokens, the open key container of each, and the lock
// that guards those tables. Card exchanges never run under it: calls take turns per token,
// and every creation and call takes its card's turn; the module lives as long as a call or a
// token uses it.
#pragma once

#include <jni.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CardTurns.h"
#include "CriticalSection.h"
#include "DeliverableSettings.h"
#include "TokenTurn.h"
#include "Turns.h"
#include "libapdu.h"
#include "sh_ptr.h"

namespace BRNC {
namespace APDUSupport {

class CAPDUTokenModule {
public:
    CAPDUTokenModule();
    virtual ~CAPDUTokenModule();
    CAPDUTokenModule(const CAPDUTokenModule&) = delete;
    CAPDUTokenModule& operator=(const CAPDUTokenModule&) = delete;

    // --- tokens and handles
    // A handle that no token has had before while this library is loaded; never 0. The count
    // outlives every module, since a module is deleted whenever no token is left.
    static long long NewTokenHandle();
    // Binds a call's Java environment and card to the token's sender; CTokenCall does this
    // in the token's turn for every native call that reaches the card.
    void UpdateJavaParameters(JNIEnv* env, jobject card, long long tokenKey);
    long long CreateToken(JNIEnv* env, jobject card);
    // Takes the token out of the tables; it is deleted once no running call holds it.
    void DestroyToken(long long tokenKey);
    sh_ptr<libapdu::IToken> GetToken(long long tokenKey);
    // The sender through which the token reaches its Java card; a token opened otherwise is
    // treated like a handle this module never gave out.
    static DeliverableSender* JavaSenderOf(libapdu::IToken& token);
    unsigned long NumberOfTokens();
    // Every handle that one of the module's tables holds an entry for: those of the live
    // tokens, and nothing of a token destroyed or never entered.
    std::set<long long> KnownHandles();
    // Enters an opened token under its handle, with no container open; its calls run on
    // `applet`.
    void RegisterToken(long long tokenKey, const sh_ptr<libapdu::IToken>& token,
                       libapdu::u16 applet = 0);
    // The turn in which the calls on one token run one at a time.
    std::shared_ptr<CTurns::Turn> TokenTurn(long long tokenKey);
    // The token of the handle, when `turn` is still its calls' turn: the token may have been
    // destroyed while the caller waited for the turn.
    sh_ptr<libapdu::IToken> GetTokenOfTurn(long long tokenKey,
                                           const std::shared_ptr<CTurns::Turn>& turn);
    // Every wait for a turn, of a creation or of a call.
    CTurns& turns() { return m_turns; }
    // The turns on the cards, and what each token knows of its card.
    CCardTurns& cards() { return m_cardTurns; }

    // --- key containers, their files, the serial number and the user PIN
    unsigned short ConvertDir(std::string& name);
    void OpenDir(long long tokenKey, std::string name, unsigned char create);
    void CloseDir(long long tokenKey, unsigned char remove);
    std::wstring GetDirList(long long tokenKey);
    void StoreFile(long long tokenKey, int fileId, std::vector<unsigned char>& data,
                   unsigned char flag);
    void ReadFile(long long tokenKey, int fileId, int ignored,
                  std::vector<unsigned char>& buffer);
    int GetFileSize(long long tokenKey, int fileId);
    void DeleteFile(long long tokenKey, int fileId);
    std::wstring GetSmartcardID(long long tokenKey);
    void LoginTo(long long tokenKey, const std::wstring& pin);
    void LogoutFrom(long long tokenKey);
    void ChangePin(long long tokenKey, const std::wstring& oldPin, const std::wstring& newPin);

private:
    friend class CModuleUse;

    // The open container of the token; raises the unknown-handle error when none is open.
    unsigned short OpenedDir(long long tokenKey);
    void SetOpenedDir(long long tokenKey, unsigned short dir);

    std::map<long long, sh_ptr<libapdu::IToken>> m_tokens;
    std::map<long long, unsigned short> m_openedDirNames;
    std::map<long long, std::shared_ptr<CTurns::Turn>> m_tokenTurns;
    _RTL_CRITICAL_SECTION m_cs;
    // Every wait for a turn, so that none closes a circle.
    CTurns m_turns;
    // The cards that creations and calls reach.
    CCardTurns m_cardTurns;
    // Calls in flight and open tokens; the module is deleted when this falls to 0.
    std::atomic<long> m_users;

    static CAPDUTokenModule* m_instance;
};

// A native call's hold on the module, which is created for the first user and deleted when
// its last user, call or token, is gone. Taking and dropping a hold waits for nothing but
// the count itself, so no call waits on another's card exchanges, and a call made from
// inside another on the same thread (Java code run by a card's transmit) works.
class CModuleUse {
public:
    CModuleUse();
    ~CModuleUse();
    CModuleUse(const CModuleUse&) = delete;
    CModuleUse& operator=(const CModuleUse&) = delete;

    CAPDUTokenModule* module() const { return m_module; }

private:
    CAPDUTokenModule* m_module;
};

}  // namespace APDUSupport
}  // namespace BRNC
