#include "cards/emulator/loopback_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace emulator {

namespace {

// The queue of pending connections passed to listen for each listener.
const int BACKLOG = 4;
// Tries at picking a free pair before giving up: the kernel's free port may have a
// taken neighbour.
const int PAIR_ATTEMPTS = 64;

// Reads errno when it is called, so it must be built right after the failing call, before anything
// else can change errno.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// A listener on 127.0.0.1:port, or none when the port is taken.
UniqueFd tryListen(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw failure("socket");
    const int yes = 1;
    // A restarted emulator binds its ports again at once.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind is reported as an empty descriptor whatever the cause, and the caller decides
    // whether that is fatal.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return UniqueFd();
    if (::listen(fd.get(), BACKLOG) != 0) throw failure("listen");
    return fd;
}

// The port the kernel actually assigned, needed after binding to port 0.
std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw failure("getsockname");
    return ntohs(address.sin_port);
}

}  // namespace

void UniqueFd::reset(int fd) {
    // Any descriptor already held is closed before the new one is taken; a negative value means
    // none.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

SlotListeners listenOnLoopbackPair(std::uint16_t port) {
    SlotListeners out;
    // A fixed port needs both port and port+1: 9000 takes 9000 and 9001, or throws when either is
    // taken.
    if (port != 0) {
        out.first = tryListen(port);
        // Port 65535 has no neighbour, so the second listener stays empty and the check below
        // throws.
        out.second = port < 0xFFFF ? tryListen(static_cast<std::uint16_t>(port + 1)) : UniqueFd();
        if (!out.first || !out.second)
            throw std::runtime_error("ports " + std::to_string(port) + " and " +
                                     std::to_string(port + 1) + " on 127.0.0.1 are not both free");
        out.port = port;
        return out;
    }
    // With port 0 the kernel picks the first port and the next one is tried; for example, 41000
    // needs 41001. On a miss, first closes as it leaves scope, and another pair is tried, up to
    // PAIR_ATTEMPTS times.
    for (int attempt = 0; attempt < PAIR_ATTEMPTS; ++attempt) {
        UniqueFd first = tryListen(0);
        // A failed bind to port 0 means no free port at all rather than a taken neighbour, so
        // there is no retry.
        if (!first) throw failure("bind");
        const std::uint16_t chosen = boundPort(first.get());
        // A chosen 65535 has no successor, so that attempt is skipped.
        if (chosen == 0xFFFF) continue;
        UniqueFd second = tryListen(static_cast<std::uint16_t>(chosen + 1));
        if (!second) continue;
        out.first = std::move(first);
        out.second = std::move(second);
        out.port = chosen;
        return out;
    }
    throw std::runtime_error("no free pair of consecutive ports on 127.0.0.1");
}

UniqueFd acceptReader(int listener) {
    // A failed accept returns an empty descriptor, and the caller keeps any connection it already
    // has.
    UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) return fd;
    const int yes = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    keepQuickAck(fd.get());
    return fd;
}

void keepQuickAck(int fd) {
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
}

UniqueFd listenOnUnixPath(const std::string& path) {
    sockaddr_un address{};
    // sun_path must hold the path plus its terminating NUL, so a path exactly as long as sun_path
    // is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        throw std::runtime_error("control socket path empty or too long: " + path);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw failure("socket");
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw failure("bind " + path);
    if (::listen(fd.get(), BACKLOG) != 0) throw failure("listen " + path);
    return fd;
}

UniqueFd acceptControl(int listener) {
    return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

bool sendAll(int fd, const void* data, std::size_t size) {
    const char* from = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, from + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A partial send loops for the rest; zero, or any error other than EINTR, gives false.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, void* data, std::size_t size) {
    char* into = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means the peer closed before size bytes arrived, which gives false just as
        // an error does.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace emulator
