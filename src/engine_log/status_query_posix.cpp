// The socket of a server question, with POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "engine_log/log_console.h"
#include "engine_log/server_question.h"

namespace q3al {

namespace {

class posix_link final : public server_link {
  public:
    posix_link(int fd, const sockaddr_in& server) : fd_(fd), server_(server) {}
    ~posix_link() override { ::close(fd_); }
    posix_link(const posix_link&) = delete;
    posix_link& operator=(const posix_link&) = delete;

    udp_peer peer() const override { return {server_.sin_addr.s_addr, server_.sin_port}; }

    void send(std::string_view datagram) override {
        ::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL);
    }

    link_read receive(std::chrono::milliseconds most, std::string& datagram,
                      udp_peer& from) override {
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(most.count()));
        if (ready < 0) return errno == EINTR ? link_read::nothing : link_read::failed;
        if (ready == 0) return link_read::nothing;
        // One byte more than a reply may hold: a longer datagram is cut, and then too long.
        datagram.resize(MAX_STATUS_REPLY + 1);
        sockaddr_in sender{};
        socklen_t sender_size = sizeof sender;
        const ssize_t n = ::recvfrom(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &sender_size);
        if (n < 0) {
            // A refused request (nothing listens there) ends the question; a wake-up that found
            // nothing does not.
            return errno == EINTR || errno == EAGAIN ? link_read::nothing : link_read::failed;
        }
        datagram.resize(static_cast<std::size_t>(n));
        from = {sender.sin_addr.s_addr, sender.sin_port};
        return link_read::datagram;
    }

  private:
    const int fd_;
    const sockaddr_in server_;
};

}  // namespace

std::unique_ptr<server_link> server_link::open(const server_address& to) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(to.port);
    if (::inet_pton(AF_INET, to.host.c_str(), &server.sin_addr) != 1) return nullptr;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto link = std::make_unique<posix_link>(fd, server);
    // A connected socket takes datagrams from that address only.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return nullptr;
    return link;
}

}  // namespace q3al
