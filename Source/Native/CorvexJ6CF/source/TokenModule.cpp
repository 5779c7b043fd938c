// The module's life, its token table and the lookups every call starts with.
#include "APDUTokenModule.h"

#include <algorithm>
#include <vector>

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

// The call locks of the tokens whose calls this thread is running, innermost last.
thread_local std::vector<const std::mutex*> t_callsInProgress;

// A call on a token from inside a call on it on the same thread (Java code that the card's
// transmit runs) would move the card and the facets under the outer call's exchanges: its
// writes would land in whatever file the inner call selected. It is refused instead; other
// threads wait for the lock as before.
std::shared_ptr<std::mutex> NotInProgressHere(std::shared_ptr<std::mutex> lock) {
    if (std::find(t_callsInProgress.begin(), t_callsInProgress.end(), lock.get()) !=
        t_callsInProgress.end()) {
        RaiseBridgeError(ERROR_TOKEN_BUSY);
    }
    return lock;
}

// Every token of the table was opened over this deliverable's sender; anything else has no
// Java side to bind and is treated like a handle this module never gave out.
DeliverableSender* JavaSenderOf(libapdu::IToken& token) {
    auto* sender = dynamic_cast<DeliverableSender*>(token.sender());
    if (sender == nullptr) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    return sender;
}

}  // namespace

CAPDUTokenModule* CAPDUTokenModule::m_instance = nullptr;

CAPDUTokenModule::CAPDUTokenModule() : m_creationTurns(m_turns), m_users(0) {
    InitializeCriticalSection(&m_cs);
}

long long CAPDUTokenModule::NewTokenHandle() {
    const unsigned long long count = ++handlesGiven;
    return static_cast<long long>(count * HANDLE_SPREAD);
}

CAPDUTokenModule::~CAPDUTokenModule() {
    m_tokens.clear();
    m_openedDirNames.clear();
    m_tokenLocks.clear();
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
    m_tokenLocks.erase(tokenKey);
    m_openedDirNames.erase(tokenKey);
    --m_users;
}

sh_ptr<libapdu::IToken> CAPDUTokenModule::GetToken(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found == m_tokens.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    return found->second;
}

sh_ptr<libapdu::IToken> CAPDUTokenModule::GetLockedToken(
    long long tokenKey, const std::shared_ptr<std::mutex>& lock) {
    CAutoCSLock hold(m_cs);
    auto found = m_tokenLocks.find(tokenKey);
    if (found == m_tokenLocks.end() || found->second != lock) {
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
    for (const auto& entry : m_tokenLocks) known.insert(entry.first);
    for (const auto& entry : m_openedDirNames) known.insert(entry.first);
    return known;
}

void CAPDUTokenModule::RegisterToken(long long tokenKey, const sh_ptr<libapdu::IToken>& token) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found != m_tokens.end()) {
        found->second = token;
    } else {
        m_tokens.emplace(tokenKey, token);
        ++m_users;
    }
    m_tokenLocks[tokenKey] = std::make_shared<std::mutex>();
    m_openedDirNames[tokenKey] = 0;
}

std::shared_ptr<std::mutex> CAPDUTokenModule::TokenLock(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokenLocks.find(tokenKey);
    if (found == m_tokenLocks.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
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

CTokenCall::CTokenCall(JNIEnv* env, jobject card, long long tokenKey)
    : m_lock(NotInProgressHere(m_use.module()->TokenLock(tokenKey))),
      m_hold(*m_lock),
      // Destroyed while this call waited for the lock: the handle is unknown by now, or names
      // another token.
      m_token(m_use.module()->GetLockedToken(tokenKey, m_lock)),
      m_sender(JavaSenderOf(*m_token.get())) {
    t_callsInProgress.push_back(m_lock.get());
    try {
        m_sender->UpdateJavaParameters(env, card);
    } catch (...) {
        t_callsInProgress.pop_back();
        throw;
    }
}

CTokenCall::~CTokenCall() {
    t_callsInProgress.pop_back();
    // This call's Java references die with it; the next call binds its own.
    m_sender->UpdateJavaParameters(nullptr, nullptr);
}

}  // namespace APDUSupport
}  // namespace BRNC
