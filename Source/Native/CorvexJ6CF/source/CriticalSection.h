// A recursive lock behind the critical-section names the bridge uses, over POSIX threads.
#pragma once

#include <pthread.h>

struct _RTL_CRITICAL_SECTION {
    pthread_mutex_t mutex;
    pthread_mutexattr_t attributes;
};

void InitializeCriticalSection(_RTL_CRITICAL_SECTION* cs);
void DeleteCriticalSection(_RTL_CRITICAL_SECTION* cs);
void EnterCriticalSection(_RTL_CRITICAL_SECTION* cs);
void LeaveCriticalSection(_RTL_CRITICAL_SECTION* cs);
// Nonzero when the section was entered without waiting.
int TryEnterCriticalSection(_RTL_CRITICAL_SECTION* cs);
// Waits at most `milliseconds` to enter: 0 when entered (the section is then held), 0x102
// when the time ran out.
unsigned long WaitForSingleObject(_RTL_CRITICAL_SECTION* cs, unsigned long milliseconds);

namespace BRNC {
namespace APDUSupport {

// Holds a section for the life of a scope, so every exit, exceptions included, leaves it
// exactly once.
class CAutoCSLock {
public:
    explicit CAutoCSLock(_RTL_CRITICAL_SECTION& cs);
    ~CAutoCSLock();
    CAutoCSLock(const CAutoCSLock&) = delete;
    CAutoCSLock& operator=(const CAutoCSLock&) = delete;

private:
    _RTL_CRITICAL_SECTION* m_cs;
};

}  // namespace APDUSupport
}  // namespace BRNC
