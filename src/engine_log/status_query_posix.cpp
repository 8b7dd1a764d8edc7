// The status and info questions to a game server over UDP, with POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine_log/log_session.h"

namespace q3al {

namespace {

class socket_guard {
  public:
    explicit socket_guard(int fd) : fd_(fd) {}
    ~socket_guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    socket_guard(const socket_guard&) = delete;
    socket_guard& operator=(const socket_guard&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::optional<std::string> query_server(const server_address& to, server_question question,
                                        std::chrono::milliseconds patience) {
    const std::string_view request = request_text(question);
    const std::string_view header = reply_header(question);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(to.port);
    if (::inet_pton(AF_INET, to.host.c_str(), &server.sin_addr) != 1) return std::nullopt;
    socket_guard udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (udp.get() < 0) return std::nullopt;
    // A connected socket takes datagrams from that address only.
    if (::connect(udp.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return std::nullopt;
    if (::send(udp.get(), request.data(), request.size(), 0) !=
        static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string reply(MAX_STATUS_REPLY + 1, '\0');
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd waiting{udp.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t n = ::recvfrom(udp.get(), reply.data(), reply.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0) {
            // A refused request (nothing listens there) is no reply; anything else may pass.
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::nullopt;
        }
        const std::string_view got(reply.data(), static_cast<std::size_t>(n));
        if (from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port)
            continue;
        if (got.size() > MAX_STATUS_REPLY || !got.starts_with(header)) continue;
        return std::string(got);
    }
}

}  // namespace q3al
