// The module's life, its token table and the lookups every call starts with.
#include <mutex>
#include <shared_mutex>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "DeliverableSettings.h"

namespace BRNC {
namespace APDUSupport {

namespace {

// Creating and deleting the module: two first calls must not make two modules.
std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}

std::shared_mutex& UsersLock() {
    static std::shared_mutex lock;
    return lock;
}

}  // namespace

CAPDUTokenModule* CAPDUTokenModule::m_instance = nullptr;

CAPDUTokenModule::CAPDUTokenModule() { InitializeCriticalSection(&m_cs); }

CAPDUTokenModule::~CAPDUTokenModule() {
    m_tokens.clear();
    m_openedDirNames.clear();
    DeleteCriticalSection(&m_cs);
}

CAPDUTokenModule* CAPDUTokenModule::GetInstance() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    if (m_instance == nullptr) m_instance = new CAPDUTokenModule();
    return m_instance;
}

void CAPDUTokenModule::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    delete m_instance;
    m_instance = nullptr;
}

void CAPDUTokenModule::UpdateJavaParameters(JNIEnv* env, jobject card, long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found == m_tokens.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    // Every token of the table was opened over this deliverable's sender; anything else has
    // no Java side to refresh and is treated like a handle this module never gave out.
    auto* sender = dynamic_cast<DeliverableSender*>(found->second->sender());
    if (sender == nullptr) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    sender->UpdateJavaParameters(env, card);
}

void CAPDUTokenModule::DestroyToken(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found == m_tokens.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    // Without other references the token goes now: its sender, then its applet. Nothing is
    // sent to the card.
    m_tokens.erase(found);
    auto dir = m_openedDirNames.find(tokenKey);
    if (dir != m_openedDirNames.end() && dir->second != 0) CloseDir(tokenKey, 0);
}

sh_ptr<libapdu::IToken> CAPDUTokenModule::GetToken(long long tokenKey) {
    CAutoCSLock lock(m_cs);
    auto found = m_tokens.find(tokenKey);
    if (found == m_tokens.end()) RaiseBridgeError(ERROR_UNKNOWN_HANDLE);
    return found->second;
}

unsigned long CAPDUTokenModule::NumberOfTokens() {
    CAutoCSLock lock(m_cs);
    return static_cast<unsigned long>(m_tokens.size());
}

void CAPDUTokenModule::RegisterToken(long long tokenKey, const sh_ptr<libapdu::IToken>& token) {
    CAutoCSLock lock(m_cs);
    m_tokens.erase(tokenKey);
    m_tokens.emplace(tokenKey, token);
    m_openedDirNames[tokenKey] = 0;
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

CModuleUse::CModuleUse() { UsersLock().lock_shared(); }

CModuleUse::~CModuleUse() { UsersLock().unlock_shared(); }

CAPDUTokenModule* CModuleUse::module() { return CAPDUTokenModule::GetInstance(); }

void CModuleUse::ReleaseIfEmpty() {
    std::unique_lock<std::shared_mutex> alone(UsersLock());
    // No call runs now, so nothing can add a token between the count and the release.
    CAPDUTokenModule* module = nullptr;
    {
        std::lock_guard<std::mutex> lock(InstanceLock());
        module = CAPDUTokenModule::m_instance;
    }
    if (module != nullptr && module->NumberOfTokens() == 0) CAPDUTokenModule::ReleaseInstance();
}

}  // namespace APDUSupport
}  // namespace BRNC
