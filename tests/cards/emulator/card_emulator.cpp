// Serves simulated cards of tests/cards to pcscd through the virtual reader driver in its
// reversed mode: the driver connects to this program on 127.0.0.1, one TCP port per reader
// slot (the configured port and the next), and every APDU a PC/SC client transmits to the
// reader reaches the simulated card. Tests swap cards and read what the cards received over
// a UNIX-domain control socket (control_commands.h).
//
// Usage: card_emulator --control PATH [--port N] [FAMILY [FAMILY]]
// Port 0 (the default) picks a free pair. The families name the cards of slots 0 and 1
// (DataStore, and slot 1 as slot 0, by default). Once listening, the program prints
// "ports N N+1" on a line of its own. It ends on SIGTERM, and when its parent ends.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "cards/emulator/control_commands.h"
#include "cards/emulator/emulated_slot.h"
#include "cards/emulator/loopback_sockets.h"
#include "cards/emulator/vpcd_protocol.h"

namespace {

using emulator::UniqueFd;

const std::size_t LONGEST_CONTROL_LINE = 4096;

struct Options {
    std::string control;
    std::uint16_t port = 0;
    std::vector<std::string> families;
};

Options parse(int argc, char** argv) {
    Options out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--control" && i + 1 < argc) {
            out.control = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            const unsigned long port = std::stoul(argv[++i]);
            if (port > 0xFFFE) throw std::invalid_argument("port out of range");
            out.port = static_cast<std::uint16_t>(port);
        } else if (!arg.empty() && arg[0] != '-' && out.families.size() < 2) {
            out.families.push_back(arg);
        } else {
            throw std::invalid_argument("unexpected argument: " + arg);
        }
    }
    if (out.control.empty()) throw std::invalid_argument("--control PATH is required");
    if (out.families.empty()) out.families.push_back("DataStore");
    if (out.families.size() < 2) out.families.push_back(out.families[0]);
    return out;
}

// Whatever started the emulator owns it: it goes when they go, even when killed outright.
void endWithParent() {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) std::_Exit(0);
}

struct ReaderSlot {
    UniqueFd listener;
    UniqueFd driver;
};

struct ControlClient {
    UniqueFd fd;
    std::string pending;
};

class Emulator {
public:
    explicit Emulator(const Options& options)
        : m_control(emulator::listenOnUnixPath(options.control)) {
        emulator::SlotListeners listeners = emulator::listenOnLoopbackPair(options.port);
        m_port = listeners.port;
        m_readers.resize(2);
        m_readers[0].listener = std::move(listeners.first);
        m_readers[1].listener = std::move(listeners.second);
        for (const std::string& family : options.families) m_slots.emplace_back(family);
    }

    std::uint16_t port() const { return m_port; }

    [[noreturn]] void run() {
        for (;;) {
            std::vector<pollfd> fds;
            for (const ReaderSlot& r : m_readers) {
                fds.push_back({r.listener.get(), POLLIN, 0});
                fds.push_back({r.driver ? r.driver.get() : -1, POLLIN, 0});
            }
            fds.push_back({m_control.get(), POLLIN, 0});
            for (const ControlClient& c : m_clients) fds.push_back({c.fd.get(), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("poll failed");
            }
            for (std::size_t slot = 0; slot < m_readers.size(); ++slot) {
                // The connection in hand first: a new one may replace it below.
                if (fds[2 * slot + 1].revents) serveDriver(slot);
                if (fds[2 * slot].revents & POLLIN) acceptDriver(slot);
            }
            const std::size_t control = 2 * m_readers.size();
            if (fds[control].revents & POLLIN) {
                UniqueFd client = emulator::acceptControl(m_control.get());
                if (client) m_clients.push_back(ControlClient{std::move(client), {}});
            }
            // Clients accepted in this round have no entry in fds yet.
            for (std::size_t i = fds.size() - control - 1; i-- > 0;) {
                if (fds[control + 1 + i].revents) serveControl(i);
            }
        }
    }

private:
    void acceptDriver(std::size_t slot) {
        UniqueFd driver = emulator::acceptReader(m_readers[slot].listener.get());
        // The driver connects again after it lost the line: the new connection replaces it.
        if (driver) m_readers[slot].driver = std::move(driver);
    }

    void serveDriver(std::size_t slot) {
        ReaderSlot& reader = m_readers[slot];
        if (!reader.driver) return;
        libapdu::bytes message;
        if (!emulator::readMessage(reader.driver.get(), message)) {
            reader.driver.reset();
            return;
        }
        const libapdu::bytes answer = m_slots[slot].answer(message);
        if (!answer.empty() && !emulator::writeMessage(reader.driver.get(), answer)) {
            reader.driver.reset();
            return;
        }
        // Sending right after receiving puts the socket back into delayed-ACK mode.
        emulator::keepQuickAck(reader.driver.get());
    }

    void serveControl(std::size_t index) {
        ControlClient& client = m_clients[index];
        char buffer[512];
        const ssize_t n = ::recv(client.fd.get(), buffer, sizeof buffer, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
            return;
        }
        if (n < 0) return;
        client.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = client.pending.find('\n')) != std::string::npos) {
            const std::string line = client.pending.substr(0, end);
            client.pending.erase(0, end + 1);
            const std::string reply = emulator::runControlCommand(line, m_slots);
            if (!emulator::sendAll(client.fd.get(), reply.data(), reply.size())) {
                m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
                return;
            }
        }
        if (client.pending.size() > LONGEST_CONTROL_LINE)
            m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    }

    UniqueFd m_control;
    std::uint16_t m_port = 0;
    std::vector<ReaderSlot> m_readers;
    std::vector<emulator::EmulatedSlot> m_slots;
    std::vector<ControlClient> m_clients;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        endWithParent();
        ::signal(SIGPIPE, SIG_IGN);
        Emulator emulator(parse(argc, argv));
        std::printf("ports %u %u\n", emulator.port(), emulator.port() + 1u);
        std::fflush(stdout);
        emulator.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "card_emulator: %s\n", e.what());
        return 1;
    }
}
