#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "music/session_bus.h"

namespace q3al {

namespace {

using clock = std::chrono::steady_clock;

// What libdbus is given in place of a bus that does not answer: an address of no transport it
// knows, which it refuses at once.
constexpr const char* NO_BUS = "disabled:";

struct unique_socket {
    int fd = -1;
    ~unique_socket() {
        if (fd >= 0) ::close(fd);
    }
};

struct bus_socket {
    sockaddr_un address;
    socklen_t length;
};

// The socket addresses of the bus as libdbus looks for it: the entries of the variable, or the
// user's runtime folder's "bus" when it is not set. Entries of other transports are not greeted.
std::vector<bus_socket> bus_sockets() {
    std::vector<bus_socket> sockets;
    std::string address;
    if (const char* variable = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        address = variable;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        address = std::string("unix:path=") + runtime + "/bus";
    }
    std::string_view rest = address;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!entry.starts_with("unix:")) continue;
        entry.remove_prefix(5);
        while (!entry.empty()) {
            const std::size_t comma = entry.find(',');
            const std::string_view pair = entry.substr(0, comma);
            entry = comma == std::string_view::npos ? std::string_view{} : entry.substr(comma + 1);
            const bool abstract = pair.starts_with("abstract=");
            if (!abstract && !pair.starts_with("path=")) continue;
            const std::string_view value = pair.substr(pair.find('=') + 1);
            sockaddr_un socket_address{};
            socket_address.sun_family = AF_UNIX;
            const std::size_t offset = abstract ? 1 : 0;  // an abstract name begins with a NUL
            if (value.find('%') != std::string_view::npos ||
                value.size() + offset >= sizeof socket_address.sun_path)
                continue;
            std::memcpy(socket_address.sun_path + offset, value.data(), value.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                       value.size() + (abstract ? 0 : 1));
            sockets.push_back({socket_address, length});
        }
    }
    return sockets;
}

// Waits for the socket until `deadline`; false when the time is over first.
bool wait_for(int fd, short events, clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return false;
        pollfd poll_fd{fd, events, 0};
        const int ready = ::poll(&poll_fd, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the failure shows in the call that follows
    }
}

// Whether the bus on the connection `fd` is silent: it does not take the connection, or does not
// answer a greeting (the first line of its authentication), in time. An answer, whatever it
// says, or a closed connection, is no silence.
bool silent(int fd, clock::time_point deadline) {
    if (!wait_for(fd, POLLOUT, deadline)) return true;
    std::string hex_uid;
    for (const char c : std::to_string(::getuid())) {
        hex_uid += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4];
        hex_uid += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
    }
    const std::string greeting = std::string(1, '\0') + "AUTH EXTERNAL " + hex_uid + "\r\n";
    if (::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(greeting.size()))
        return false;
    return !wait_for(fd, POLLIN, deadline);
}

}  // namespace

bool set_aside_silent_session_bus() {
    const clock::time_point deadline = clock::now() + SESSION_BUS_PATIENCE;
    // libdbus takes the first entry it can connect to; that one is greeted.
    for (const bus_socket& bus : bus_sockets()) {
        unique_socket probe{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
        if (probe.fd < 0) return false;
        const sockaddr* address = reinterpret_cast<const sockaddr*>(&bus.address);
        if (::connect(probe.fd, address, bus.length) != 0 && errno != EINPROGRESS &&
            errno != EAGAIN)
            continue;
        if (!silent(probe.fd, deadline)) return false;
        // Set before any thread of the audio library or the game reads it.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", NO_BUS, 1);
        return true;
    }
    return false;
}

}  // namespace q3al
