// The emulator's sockets: TCP listeners bound to the loopback address alone (the reader
// driver connects to them, so no port opens on any other interface) and a UNIX-domain
// listener for the tests' control commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace emulator {

// Owns one file descriptor; -1 for none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Listeners on 127.0.0.1 at `port` and `port + 1`, the two slots of the virtual reader.
struct SlotListeners {
    UniqueFd first;
    UniqueFd second;
    std::uint16_t port = 0;
};

// Port 0 picks a free pair of consecutive ports. Throws std::runtime_error on failure.
SlotListeners listenOnLoopbackPair(std::uint16_t port);

// Accepts the reader driver's connection with Nagle's algorithm off and quick ACKs on: the
// driver waits for each answer, and a delayed ACK would hold every exchange for ~40 ms.
UniqueFd acceptReader(int listener);

// Linux drops out of quick-ACK mode on its own; set again after every read.
void keepQuickAck(int fd);

// A UNIX-domain stream listener at `path` (an existing socket file there is replaced).
UniqueFd listenOnUnixPath(const std::string& path);

UniqueFd acceptControl(int listener);

// Sends, or receives, all `size` bytes however many calls it takes; false when the peer has
// gone (or the stream ended first).
bool sendAll(int fd, const void* data, std::size_t size);
bool receiveAll(int fd, void* data, std::size_t size);

}  // namespace emulator
