// A question to a game server over UDP, asked as server browsers ask it: UDP loses datagrams, and
// a server that is still settling after a map load, or that limits how often one address may ask,
// drops a request. So the request goes again every RESEND_INTERVAL until a reply comes or the
// question's deadline passes. What to send when, and which datagram answers, is decided here for
// every platform; the socket itself is the platform's (status_query_posix.cpp, _windows.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/log_following_state.h"

namespace q3al {

// How long a request is given before it is sent again.
inline constexpr std::chrono::milliseconds RESEND_INTERVAL{500};

// One question to one server on its way. It touches no socket and reads no clock: the time comes
// in, so that a test can move it.
class server_asking {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    // A question asked from `now` until `now + patience`. Its request carries `challenge`, which
    // the server repeats in its reply: a reply with another one answers another question.
    server_asking(server_question question, std::string_view challenge, time_point now,
                  std::chrono::milliseconds patience);

    // The datagram to send.
    const std::string& request() const { return request_; }
    // Whether the request is to go (again) now: at first, then RESEND_INTERVAL after the last
    // send, never once the deadline has come.
    bool send_due(time_point now) const;
    void sent(time_point now) { last_sent_ = now; }
    // How long to wait for a datagram from `now`: until the next send or the deadline, whichever
    // comes first; zero once the deadline has come.
    std::chrono::milliseconds wait(time_point now) const;
    bool over(time_point now) const { return now >= deadline_; }
    // Whether a datagram from the server asked is the reply: its question's header, at most
    // MAX_STATUS_REPLY long, one info string, and no challenge but this question's.
    bool answered_by(std::string_view datagram) const;

  private:
    const server_question question_;
    const std::string request_;
    const std::string challenge_;
    const time_point deadline_;
    std::optional<time_point> last_sent_;
};

// An IPv4 address and port as the socket gives them, in the network's byte order.
struct udp_peer {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const udp_peer&) const = default;
};

// What a wait for a datagram found.
enum class link_read { datagram, nothing, failed };

// A UDP socket connected to one server: the platform's part of a question.
class server_link {
  public:
    // Nothing when `to` is no IPv4 address or no socket could be made.
    static std::unique_ptr<server_link> open(const server_address& to);
    virtual ~server_link() = default;

    // The server asked.
    virtual udp_peer peer() const = 0;
    // A request that fails to go is one more lost datagram: the next send may go.
    virtual void send(std::string_view datagram) = 0;
    // Waits at most `most` for one datagram, which goes into `datagram`, with its sender into
    // `from`. `failed` when the socket can take no more, as when nothing listens at the server's
    // port.
    virtual link_read receive(std::chrono::milliseconds most, std::string& datagram,
                              udp_peer& from) = 0;
};

// Asks `to` the question and waits at most `patience` for its reply, sending the request again
// every RESEND_INTERVAL meanwhile: only a datagram from that address that server_asking takes for
// the reply counts, and the first one ends the question. Nothing when none came.
std::optional<std::string> query_server(const server_address& to, server_question question,
                                        std::chrono::milliseconds patience);

}  // namespace q3al
