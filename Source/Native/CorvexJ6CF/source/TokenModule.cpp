// The module's life, its token table and the lookups every call starts with.
#include "APDUTokenModule.h"

#include <mutex>

#include "BridgeErrors.h"

namespace BRNC {
namespace APDUSupport {

namespace {

// Guards only the creation of the module and the moves of its count to and from 0.
std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}

// Handles given out while this library is loaded: kept outside the module, which comes and
// goes with its tokens.
std::atomic<unsigned long long> handlesGiven{0};

// An odd multiplier permutes the 64-bit values, so distinct counts give distinct handles and
// no count but 0 gives 0. It spreads the handles over the whole range: a small number that
// Java made up or kept by mistake is not the handle of a live token.
const unsigned long long HANDLE_SPREAD = 0x9E3779B97F4A7C15ULL;

}  // namespace

CAPDUTokenModule* CAPDUTokenModule::m_instance = nullptr;

DeliverableSender* CAPDUTokenModule::JavaSenderOf(libapdu::IToken& token) {
    // Every token of the table was opened over this deliverable's sender; anything else has
    // no Java side to bind.
    auto* sender = dynamic_cast<DeliverableSender*>(token.sender());
    if (sender == nullptr) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    return sender;
}

CAPDUTokenModule::CAPDUTokenModule() : m_cardTurns(m_turns), m_users(0) {
    InitializeCriticalSection(&m_cs);
}

long long CAPDUTokenModule::NewTokenHandle() {
    const unsigned long long count = ++handlesGiven;
    return static_cast<long long>(count * HANDLE_SPREAD);
}

CAPDUTokenModule::~CAPDUTokenModule() {
    m_tokens.clear();
    m_openedDirNames.clear();
    m_tokenTurns.clear();
    DeleteCriticalSection(&m_cs);
}

void CAPDUTokenModule::UpdateJavaParameters(JNIEnv* env, jobject card, long long tokenKey) {
    sh_ptr<libapdu::IToken> token = GetToken(tokenKey);
    JavaSenderOf(*token.get())->UpdateJavaParameters(env, card);
}

void CAPDUTokenModule::DestroyToken(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found == m_tokens.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    // Without other references the token goes now: its sender, then its applet. Nothing is
    // sent to the card, and a call still running on the token keeps it until it ends; such a
    // call finds no entry left to change. Its open container, if any, is closed with it: the
    // container stays on the card.
    m_tokens.erase(found);
    m_tokenTurns.erase(tokenKey);
    m_openedDirNames.erase(tokenKey);
    m_cardTurns.tokenGone(tokenKey);
    --m_users;
}

sh_ptr<libapdu::IToken> CAPDUTokenModule::GetToken(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found == m_tokens.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    return found->second;
}

sh_ptr<libapdu::IToken> CAPDUTokenModule::GetTokenOfTurn(
    long long tokenKey, const std::shared_ptr<CTurns::Turn>& turn) {
    CAutoCSLock hold(m_cs);
    auto found = m_tokenTurns.find(tokenKey);
    if (found == m_tokenTurns.end() || found->second != turn) {
        RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    }
    return GetToken(tokenKey);
}

unsigned long CAPDUTokenModule::NumberOfTokens() {
    CAutoCSLock lock(m_cs);
    return static_cast<unsigned long>(m_tokens.size());
}

std::set<long long> CAPDUTokenModule::KnownHandles() {
    CAutoCSLock lock(m_cs);
    std::set<long long> known;
    for (const auto& entry : m_tokens) known.insert(entry.first);
    for (const auto& entry : m_tokenTurns) known.insert(entry.first);
    for (const auto& entry : m_openedDirNames) known.insert(entry.first);
    return known;
}

void CAPDUTokenModule::RegisterToken(long long tokenKey, const sh_ptr<libapdu::IToken>& token,
                                     libapdu::u16 applet) {
    CAutoCSLock lock(m_cs);
    m_cardTurns.tokenOpened(tokenKey, applet);
    auto found = m_tokens.find(tokenKey);
    if (found != m_tokens.end()) {
        found->second = token;
    } else {
        m_tokens.emplace(tokenKey, token);
        ++m_users;
    }
    m_tokenTurns[tokenKey] = std::make_shared<CTurns::Turn>();
    m_openedDirNames[tokenKey] = 0;
}

std::shared_ptr<CTurns::Turn> CAPDUTokenModule::TokenTurn(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokenTurns.find(tokenKey);
    if (found == m_tokenTurns.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    return found->second;
}

unsigned short CAPDUTokenModule::OpenedDir(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_openedDirNames.find(tokenKey);
    if (found == m_openedDirNames.end() || found->second == 0) {
        RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    }
    return found->second;
}

void CAPDUTokenModule::SetOpenedDir(long long tokenKey, unsigned short dir) {
    CAutoCSLock lock(m_cs);
    auto found = m_openedDirNames.find(tokenKey);
    if (found != m_openedDirNames.end()) found->second = dir;
}

CModuleUse::CModuleUse() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    if (CAPDUTokenModule::m_instance == nullptr) CAPDUTokenModule::m_instance = new CAPDUTokenModule();
    m_module = CAPDUTokenModule::m_instance;
    ++m_module->m_users;
}

CModuleUse::~CModuleUse() {
    // Tokens are counted while a call holds the module, so only a hold that goes can bring
    // the count to 0; the next hold then makes a new module.
    CAPDUTokenModule* emptied = nullptr;
    {
        std::lock_guard<std::mutex> lock(InstanceLock());
        if (--m_module->m_users == 0) {
            CAPDUTokenModule::m_instance = nullptr;
            emptied = m_module;
        }
    }
    delete emptied;
}

}  // namespace APDUSupport
}  // namespace BRNC
