/*
 * Replaces every global form of operator new and delete with malloc-backed blocks that record
 * their requested size in a header, so a freed block can be scanned over exactly the bytes its
 * caller had. FreedMemoryWatch publishes its secret through a file-scope pointer. On each delete
 * while that pointer is set, release searches the block and sets a shared flag, which sawSecret
 * reports. A block from any new form may go to any delete form, because all of them use the same
 * header layout.
 */
#include "support/freed_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testing_support {

namespace {

// Each block carries its size in front of it, so that a plain delete knows how much to search.
constexpr std::size_t HEADER = alignof(std::max_align_t);

// The watch in force, and what it found. Plain globals: they are constant-initialised, so
// allocations made before main find them ready.
const libapdu::bytes* g_secret = nullptr;
bool g_seen = false;

void* allocate(std::size_t size) noexcept {
    // The header is max_align_t wide, so the pointer handed out keeps malloc's alignment, and the
    // size is stored at the header's start.
    auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    return block + HEADER;
}

void release(void* p) noexcept {
    if (!p) return;
    auto* user = static_cast<unsigned char*>(p);
    unsigned char* block = user - HEADER;
    // An empty secret is never searched for, so a watch on no bytes never reports anything.
    if (g_secret && !g_secret->empty()) {
        const std::size_t size = *reinterpret_cast<std::size_t*>(block);
        // The secret is found only as one contiguous run inside a single block. A secret split
        // over two blocks, or only partly left behind, is not reported.
        if (std::search(user, user + size, g_secret->begin(), g_secret->end()) != user + size)
            g_seen = true;
    }
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(libapdu::bytes secret) : m_secret(std::move(secret)) {
    // The flag is cleared before the pointer is published, so nothing found under an earlier watch
    // carries over.
    g_seen = false;
    g_secret = &m_secret;
}

// The pointer is cleared in the destructor body, which runs before m_secret is destroyed, so
// freeing the watch's own copy of the secret is not searched.
FreedMemoryWatch::~FreedMemoryWatch() { g_secret = nullptr; }

bool FreedMemoryWatch::sawSecret() const { return g_seen; }

}  // namespace testing_support

void* operator new(std::size_t size) { return testing_support::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return testing_support::allocateOrThrow(size); }
// The nothrow forms return null when malloc fails, while the plain forms throw std::bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return testing_support::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return testing_support::allocate(size);
}
void operator delete(void* p) noexcept { testing_support::release(p); }
void operator delete[](void* p) noexcept { testing_support::release(p); }
// The sized forms ignore the size they are given and use the size stored in the header.
void operator delete(void* p, std::size_t) noexcept { testing_support::release(p); }
void operator delete[](void* p, std::size_t) noexcept { testing_support::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { testing_support::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { testing_support::release(p); }
