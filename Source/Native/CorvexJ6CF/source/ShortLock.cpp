#include "ShortLock.h"

namespace BRNC {
namespace APDUSupport {

CShortLock::CShortLock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
#if defined(__GLIBC__)
    // The C library's mutex that spins a bounded while before it sleeps; elsewhere the plain
    // one serves.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CShortLock::~CShortLock() { pthread_mutex_destroy(&m_mutex); }

void CShortLock::lock() { pthread_mutex_lock(&m_mutex); }

void CShortLock::unlock() { pthread_mutex_unlock(&m_mutex); }

bool CShortLock::try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

}  // namespace APDUSupport
}  // namespace BRNC
