// The socket of a server question, with Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine_log/log_console.h"
#include "engine_log/server_question.h"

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

class windows_link final : public server_link {
  public:
    windows_link(SOCKET s, const sockaddr_in& server) : socket_(s), server_(server) {}
    ~windows_link() override { ::closesocket(socket_); }
    windows_link(const windows_link&) = delete;
    windows_link& operator=(const windows_link&) = delete;

    udp_peer peer() const override { return {server_.sin_addr.s_addr, server_.sin_port}; }

    void send(std::string_view datagram) override {
        ::send(socket_, datagram.data(), static_cast<int>(datagram.size()), 0);
    }

    link_read receive(std::chrono::milliseconds most, std::string& datagram,
                      udp_peer& from) override {
        WSAPOLLFD waiting{socket_, POLLRDNORM, 0};
        const int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(most.count()));
        if (ready < 0) return link_read::failed;
        if (ready == 0) return link_read::nothing;
        // One byte more than a reply may hold: a longer datagram is no reply of a game.
        datagram.resize(MAX_STATUS_REPLY + 1);
        sockaddr_in sender{};
        int sender_size = sizeof sender;
        const int n = ::recvfrom(socket_, datagram.data(), static_cast<int>(datagram.size()), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &sender_size);
        if (n < 0) {
            // A datagram too long for the buffer is passed over; a refused request (nothing
            // listens there) and anything else end the question.
            return ::WSAGetLastError() == WSAEMSGSIZE ? link_read::nothing : link_read::failed;
        }
        datagram.resize(static_cast<std::size_t>(n));
        from = {sender.sin_addr.s_addr, sender.sin_port};
        return link_read::datagram;
    }

  private:
    const SOCKET socket_;
    const sockaddr_in server_;
};

}  // namespace

std::unique_ptr<server_link> server_link::open(const server_address& to) {
    if (!winsock_ready()) return nullptr;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = ::htons(to.port);
    if (::inet_pton(AF_INET, to.host.c_str(), &server.sin_addr) != 1) return nullptr;
    const SOCKET s =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return nullptr;
    auto link = std::make_unique<windows_link>(s, server);
    // A connected socket takes datagrams from that address only.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return nullptr;
    return link;
}

}  // namespace q3al
