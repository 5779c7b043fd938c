// Reference-counted pointer through which the token table and each running call share a
// token, so a token outlives its removal from the table until the last call drops it.
#pragma once

#include <atomic>
#include <new>

template <typename T>
class sh_ptr {
public:
    struct Rep {
        explicit Rep(T* p) : pointer(p), count(1) {}
        ~Rep() { delete pointer; }
        Rep(const Rep&) = delete;
        Rep& operator=(const Rep&) = delete;

        T* pointer;
        // Atomic so a stray overlap of two calls on one handle cannot free a token twice.
        std::atomic<long> count;
    };

    sh_ptr() : sh_ptr(nullptr) {}

    // Takes ownership; if the shared block cannot be made the object is deleted, never leaked.
    explicit sh_ptr(T* p) : m_rep(nullptr) {
        try {
            m_rep = new Rep(p);
        } catch (...) {
            delete p;
            throw;
        }
    }

    sh_ptr(const sh_ptr& other) : m_rep(other.m_rep) { ++m_rep->count; }

    // The source's count goes up before ours goes down, so self-assignment is harmless.
    sh_ptr& operator=(const sh_ptr& other) {
        ++other.m_rep->count;
        release();
        m_rep = other.m_rep;
        return *this;
    }

    ~sh_ptr() { release(); }

    T* operator->() const { return m_rep->pointer; }
    T* get() const { return m_rep->pointer; }

private:
    void release() {
        if (--m_rep->count == 0) delete m_rep;
    }

    Rep* m_rep;
};
