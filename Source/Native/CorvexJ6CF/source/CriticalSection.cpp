// Critical sections as recursive POSIX mutexes: the token module re-enters its own lock
// (a lookup made under the lock calls another that takes it).
#include "CriticalSection.h"

#include <ctime>

// Recursive type: the thread that holds the section can enter it again, and it is released to
// other threads only after one leave for each enter.
void InitializeCriticalSection(_RTL_CRITICAL_SECTION* cs) {
    pthread_mutexattr_init(&cs->attributes);
    pthread_mutexattr_settype(&cs->attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &cs->attributes);
}

void DeleteCriticalSection(_RTL_CRITICAL_SECTION* cs) {
    pthread_mutex_destroy(&cs->mutex);
    pthread_mutexattr_destroy(&cs->attributes);
}

void EnterCriticalSection(_RTL_CRITICAL_SECTION* cs) { pthread_mutex_lock(&cs->mutex); }

void LeaveCriticalSection(_RTL_CRITICAL_SECTION* cs) { pthread_mutex_unlock(&cs->mutex); }

int TryEnterCriticalSection(_RTL_CRITICAL_SECTION* cs) {
    // Any nonzero result of trylock, busy or an error, reports 0. A thread that already holds the
    // section gets 1, because a recursive mutex counts the re-entry.
    return pthread_mutex_trylock(&cs->mutex) == 0 ? 1 : 0;
}

namespace {
const unsigned long WAIT_OBJECT_0 = 0;
const unsigned long WAIT_TIMEOUT = 0x102;
}  // namespace

unsigned long WaitForSingleObject(_RTL_CRITICAL_SECTION* cs, unsigned long milliseconds) {
    // The deadline is absolute on CLOCK_REALTIME, the clock pthread_mutex_timedlock measures
    // against. For 1500 ms at 10 s + 800,000,000 ns, adding gives 11 s + 1,300,000,000 ns, and the
    // carry makes that 12 s + 300,000,000 ns.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // Every failure of timedlock, not only an expired deadline, is reported as WAIT_TIMEOUT.
    return pthread_mutex_timedlock(&cs->mutex, &deadline) == 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

namespace BRNC {
namespace APDUSupport {

// Only the section's address is kept, so the section must outlive the lock.
CAutoCSLock::CAutoCSLock(_RTL_CRITICAL_SECTION& cs) : m_cs(&cs) { EnterCriticalSection(m_cs); }

CAutoCSLock::~CAutoCSLock() { LeaveCriticalSection(m_cs); }

}  // namespace APDUSupport
}  // namespace BRNC
