#include "engine_log/server_question.h"

#include <atomic>

#include "engine_log/log_console.h"

namespace q3al {

namespace {

using std::chrono::milliseconds;

std::string request_for(server_question question, std::string_view challenge) {
    std::string request(question == server_question::info ? INFO_REQUEST : STATUS_REQUEST);
    request += ' ';
    request += challenge;
    request += '\n';
    return request;
}

// Each question of this process has a challenge of its own, so that a reply to an earlier one,
// coming late to a socket that happens to have the same port, is not taken for its reply.
std::string next_challenge() {
    static std::atomic<unsigned> questions{0};
    return "q3al" + std::to_string(++questions);
}

}  // namespace

server_asking::server_asking(server_question question, std::string_view challenge, time_point now,
                             milliseconds patience)
    : question_(question),
      request_(request_for(question, challenge)),
      challenge_(challenge),
      deadline_(now + patience) {}

bool server_asking::send_due(time_point now) const {
    return !over(now) && (!last_sent_ || now - *last_sent_ >= RESEND_INTERVAL);
}

milliseconds server_asking::wait(time_point now) const {
    if (over(now)) return milliseconds::zero();
    time_point until = deadline_;
    if (last_sent_ && *last_sent_ + RESEND_INTERVAL < until) until = *last_sent_ + RESEND_INTERVAL;
    if (until <= now) return milliseconds::zero();
    // Rounded up: a wait that ends a little early would only wake to find nothing due.
    return std::chrono::ceil<milliseconds>(until - now);
}

bool server_asking::answered_by(std::string_view datagram) const {
    const auto info = question_ == server_question::info ? parse_info_reply(datagram)
                                                         : parse_status_reply(datagram);
    if (!info) return false;
    const auto challenge = info->find("challenge");
    return challenge == info->end() || challenge->second == challenge_;
}

std::optional<std::string> query_server(const server_address& to, server_question question,
                                        milliseconds patience) {
    using clock = std::chrono::steady_clock;
    const std::unique_ptr<server_link> link = server_link::open(to);
    if (!link) return std::nullopt;
    server_asking asking(question, next_challenge(), clock::now(), patience);
    std::string datagram;
    for (;;) {
        const clock::time_point now = clock::now();
        if (asking.over(now)) return std::nullopt;
        if (asking.send_due(now)) {
            link->send(asking.request());
            asking.sent(now);
        }
        udp_peer from;
        switch (link->receive(asking.wait(now), datagram, from)) {
            case link_read::failed:
                return std::nullopt;
            case link_read::nothing:
                break;
            case link_read::datagram:
                if (from == link->peer() && asking.answered_by(datagram)) return datagram;
                break;
        }
    }
}

}  // namespace q3al
