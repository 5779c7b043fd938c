// A lock that is only ever held for bookkeeping, never across a card exchange or Java code. A
// thread that finds it taken spins a little before it sleeps: the holder lets go within a few
// hundred nanoseconds, while putting a thread to sleep and waking it costs microseconds, and
// calls on every card of the process meet at such a lock.
#pragma once

#include <pthread.h>

namespace BRNC {
namespace APDUSupport {

class CShortLock {
public:
    CShortLock();
    ~CShortLock();
    CShortLock(const CShortLock&) = delete;
    CShortLock& operator=(const CShortLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_mutex_t m_mutex;
};

}  // namespace APDUSupport
}  // namespace BRNC
