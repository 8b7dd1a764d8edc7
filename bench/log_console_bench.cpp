// The engine followed through its log, as on Windows: how soon a map load written to the log
// ("Com_TouchMemory:") reaches the launcher as a console line, and how soon the arena question
// is answered by a game server on loopback. With the launcher's own wait before it asks (0.5 s)
// they make the time from "Com_TouchMemory" in the log to the new track; the real engine's figure
// is printed by tests/real_engine/windows_case.py. Prints the median and the slowest of 20 runs.
//   build-bench/bench/log_console_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console_item.h"
#include "engine_log/log_session.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A game server on loopback that answers the status question with an arena name, and the info
// question with its mod.
class status_server {
  public:
    status_server() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~status_server() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port = 0;

  private:
    void serve() {
        const std::string status =
            std::string(q3al::STATUS_REPLY_HEADER) + "\\mapname\\ra3map1\\arena0\\The Arena\n";
        const std::string info = std::string(q3al::INFO_REPLY_HEADER) + "\\game\\arena";
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            char buffer[256];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n =
                ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n <= 0) continue;
            const std::string& reply =
                std::string_view(buffer, static_cast<std::size_t>(n)) == q3al::INFO_REQUEST ? info
                                                                                           : status;
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     size);
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct run {
    double log_ms = 0;
    double arena_ms = 0;
};

run one_run(const std::filesystem::path& folder, std::uint16_t port) {
    const auto log = folder / "qconsole.log";
    std::filesystem::remove(log);
    const q3al::game_setup setup = q3al::read_game_setup(
        {"+set", "fs_game", "arena", "+set", "net_port", std::to_string(port)});
    std::atomic<bool> ended{false};
    q3al::log_session session(setup, {setup.home}, q3al::log_tail({log}),
                              [&] { return ended.load(); });

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    // The log's lines.
    std::thread reader([&] {
        q3al::log_item item;
        while (session.next(item)) {
            const auto* line = std::get_if<std::string>(&item);
            if (line == nullptr) continue;
            std::lock_guard hold(mutex);
            lines.push_back(*line);
            changed.notify_all();
        }
    });
    const auto wait_for = [&](const std::string& prefix) {
        std::unique_lock hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.starts_with(prefix); });
        });
    };

    run result;
    std::ofstream(log, std::ios::binary) << "logfile opened on Thu Dec 17 20:00:00 2026\n";
    wait_for("logfile opened");
    const auto written = clock_type::now();
    std::ofstream(log, std::ios::binary | std::ios::app) << "Com_TouchMemory: 0 msec\n";
    if (wait_for("Com_TouchMemory:")) {
        result.log_ms =
            std::chrono::duration<double, std::milli>(clock_type::now() - written).count();
    }
    // The arena question as the shell's worker carries it out for the step.
    const auto asked = clock_type::now();
    const q3al::engine_event reply = q3al::ask_game_server(
        {{"127.0.0.1", port}, q3al::server_question::status, q3al::status_use::arena});
    if (std::get<q3al::engine_log::server_replied>(std::get<q3al::engine::from_log>(reply).what)
            .info) {
        result.arena_ms =
            std::chrono::duration<double, std::milli>(clock_type::now() - asked).count();
    }
    session.close();
    reader.join();
    return result;
}

void report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-52s median %6.1f ms   slowest %6.1f ms\n", what, values[values.size() / 2],
                values.back());
}

}  // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("q3al-log-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    status_server server;
    std::vector<double> log_ms, arena_ms;
    for (int i = 0; i < 20; ++i) {
        const run r = one_run(folder, server.port);
        log_ms.push_back(r.log_ms);
        arena_ms.push_back(r.arena_ms);
    }
    report("map load in the log to its console line:", log_ms);
    report("arena question to its answer (server on loopback):", arena_ms);
    std::filesystem::remove_all(folder);
}
