// The status and info questions to a game server over UDP, with Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine_log/log_session.h"

namespace q3al {

namespace {

// Winsock is started once for the process and stays up until it ends.
bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

class socket_guard {
  public:
    explicit socket_guard(SOCKET s) : socket_(s) {}
    ~socket_guard() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    socket_guard(const socket_guard&) = delete;
    socket_guard& operator=(const socket_guard&) = delete;
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_;
};

}  // namespace

std::optional<std::string> query_server(const server_address& to, server_question question,
                                        std::chrono::milliseconds patience) {
    const std::string_view request = request_text(question);
    const std::string_view header = reply_header(question);
    if (!winsock_ready()) return std::nullopt;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = ::htons(to.port);
    if (::inet_pton(AF_INET, to.host.c_str(), &server.sin_addr) != 1) return std::nullopt;
    socket_guard udp(
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (udp.get() == INVALID_SOCKET) return std::nullopt;
    // A connected socket takes datagrams from that address only.
    if (::connect(udp.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return std::nullopt;
    if (::send(udp.get(), request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string reply(MAX_STATUS_REPLY + 1, '\0');
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        WSAPOLLFD waiting{udp.get(), POLLRDNORM, 0};
        const int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(left.count()));
        if (ready <= 0) return std::nullopt;
        sockaddr_in from{};
        int from_size = sizeof from;
        const int n = ::recvfrom(udp.get(), reply.data(), static_cast<int>(reply.size()), 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0) {
            // A datagram larger than the buffer is no status reply of a game; anything else ends
            // it.
            if (::WSAGetLastError() == WSAEMSGSIZE) continue;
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
