// The bridge's one object: the open tokens, the open key container of each, and the lock
// that serialises creating, destroying and looking up tokens.
#pragma once

#include <jni.h>

#include <map>
#include <string>
#include <vector>

#include "CriticalSection.h"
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

    static CAPDUTokenModule* GetInstance();
    static void ReleaseInstance();

    // --- tokens and handles
    void UpdateJavaParameters(JNIEnv* env, jobject card, long long tokenKey);
    long long CreateToken(JNIEnv* env, jobject card);
    void DestroyToken(long long tokenKey);
    sh_ptr<libapdu::IToken> GetToken(long long tokenKey);
    unsigned long NumberOfTokens();
    // Enters an opened token under its handle, with no container open.
    void RegisterToken(long long tokenKey, const sh_ptr<libapdu::IToken>& token);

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
    _RTL_CRITICAL_SECTION m_cs;

    static CAPDUTokenModule* m_instance;
};

// A native call's hold on the module. Calls share it; releasing an empty module takes it
// alone, so the module is never deleted under a call that is still running on another thread.
class CModuleUse {
public:
    CModuleUse();
    ~CModuleUse();
    CModuleUse(const CModuleUse&) = delete;
    CModuleUse& operator=(const CModuleUse&) = delete;

    // The module, created on first use.
    CAPDUTokenModule* module();

    // Deletes the module when it holds no token, once no other call is running.
    static void ReleaseIfEmpty();
};

}  // namespace APDUSupport
}  // namespace BRNC
