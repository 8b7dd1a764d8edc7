#include "engine_log/log_session.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "support/diagnostics.h"
#include "support/files.h"

namespace q3al {

namespace {

// How much of a log's start tells one session's log from another's: its first line holds the
// moment the engine opened it.
constexpr std::size_t HEAD_SIZE = 256;
// The most read from the log at once; the rest waits for the next read.
constexpr std::size_t LOG_CHUNK = 65536;

std::optional<std::string> read_head(const std::filesystem::path& path, std::size_t most) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(most, '\0');
    in.read(head.data(), static_cast<std::streamsize>(most));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

}  // namespace

bool write_own_file(const std::filesystem::path& path, std::string_view content) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
    const std::optional<std::string> head = read_head(path, OWN_FILE_MARK.size());
    if (std::filesystem::exists(path, error) && !head) return false;  // there, but not readable
    if (!may_replace(head ? std::optional<std::string_view>(*head) : std::nullopt)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return static_cast<bool>(out);
}

log_tail::log_tail(std::vector<std::filesystem::path> candidates) {
    for (std::filesystem::path& path : candidates) {
        candidate log;
        log.path = std::move(path);
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(log.path, error);
        if (!error) {
            log.size = size;
            log.head = read_head(log.path, HEAD_SIZE).value_or(std::string());
        } else {
            log.changed = true;  // not there yet: all it will hold is new
        }
        candidates_.push_back(std::move(log));
    }
}

std::string log_tail::poll(std::size_t most) {
    if (followed_) return read_from(candidates_[*followed_], most);
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        std::string bytes = read_from(candidates_[i], most);
        if (!bytes.empty()) {
            followed_ = i;
            return bytes;
        }
    }
    return {};
}

std::string log_tail::read_from(candidate& log, std::size_t most) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(log.path, error);
    if (error) return {};
    if (!log.changed) {
        if (size == log.size && read_head(log.path, HEAD_SIZE).value_or(std::string()) == log.head)
            return {};
        log.changed = true;
        log.offset = 0;
    }
    if (size < log.offset) log.offset = 0;  // begun anew
    if (size == log.offset) return {};
    std::ifstream in(log.path, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(log.offset));
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size - log.offset, most)),
                      '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    log.offset += bytes.size();
    return bytes;
}

std::string_view request_text(server_question question) {
    return question == server_question::info ? INFO_REQUEST : STATUS_REQUEST;
}

std::string_view reply_header(server_question question) {
    return question == server_question::info ? INFO_REPLY_HEADER : STATUS_REPLY_HEADER;
}

log_session::log_session(game_setup setup, std::vector<std::string> homes, log_tail logs,
                         std::function<bool()> ended, line_output& output)
    : console_(std::move(setup)),
      homes_(std::move(homes)),
      tail_(std::move(logs)),
      ended_(std::move(ended)),
      output_(output) {}

void log_session::take(log_console_output& out) {
    for (console_item& item : out.items) ready_.push_back(std::move(item));
    for (const std::string& line : out.diagnostics) output_.print(line);
    out.items.clear();
    out.diagnostics.clear();
}

// The requests are carried out without the lock, so that a slow server or disk never holds up the
// other side; their answers go in under it.
void log_session::carry_out(std::vector<log_request> requests, std::unique_lock<std::mutex>& hold) {
    log_console_output out;
    for (const log_request& request : requests) {
        hold.unlock();
        std::optional<std::string> result;
        if (const auto* write = std::get_if<log_requests::write_file>(&request)) {
            write_own_file(utf8_path(write->path), write->content);
        } else if (const auto* read = std::get_if<log_requests::read_config>(&request)) {
            result = read_file_bytes(read->path);
        } else if (const auto* status = std::get_if<log_requests::query_status>(&request)) {
            result = query_server(status->to, server_question::status, STATUS_PATIENCE);
        } else if (const auto* info = std::get_if<log_requests::query_info>(&request)) {
            result = query_server(info->to, server_question::info, STATUS_PATIENCE);
        }
        hold.lock();
        if (std::holds_alternative<log_requests::read_config>(request)) {
            console_.on_config(result, out);
        } else if (const auto* status = std::get_if<log_requests::query_status>(&request)) {
            console_.on_status(status->use, result, out);
        } else if (std::holds_alternative<log_requests::query_info>(request)) {
            console_.on_info(result, out);
        }
        take(out);
        // What an answer asks for in turn is carried out by the reader.
        requests_.insert(requests_.end(), std::make_move_iterator(out.requests.begin()),
                         std::make_move_iterator(out.requests.end()));
        out.requests.clear();
    }
    changed_.notify_all();
}

void log_session::write(std::string_view bytes) {
    if (bytes.ends_with("\r\n")) {
        bytes.remove_suffix(2);
    } else if (bytes.ends_with('\n')) {
        bytes.remove_suffix(1);
    }
    std::unique_lock hold(mutex_);
    if (closed_) return;
    log_console_output out;
    console_.on_text(bytes, log_console::clock::now(), out);
    take(out);
    carry_out(std::move(out.requests), hold);
}

void log_session::show_key_messages(const key_messages& keys) {
    std::unique_lock hold(mutex_);
    if (closed_) return;
    log_console_output out;
    console_.on_key_messages(keys, out);
    take(out);
    carry_out(std::move(out.requests), hold);
}

bool log_session::next(console_item& item) {
    std::unique_lock hold(mutex_);
    for (;;) {
        if (closed_) return false;
        if (!ready_.empty()) {
            item = std::move(ready_.front());
            ready_.pop_front();
            return true;
        }
        if (!requests_.empty()) {
            carry_out(std::exchange(requests_, {}), hold);
            continue;
        }
        // Whether the game had ended before this look at its log: then what the log holds now is
        // all it will ever hold.
        const bool was_over = ended_();
        hold.unlock();
        const std::string bytes = tail_.poll(LOG_CHUNK);
        hold.lock();
        log_console_output out;
        // The engine's home is where its log is: its config is there too.
        if (const std::optional<std::size_t> found = tail_.followed();
            found && !home_found_ && *found < homes_.size()) {
            home_found_ = true;
            console_.set_home(homes_[*found]);
        }
        if (!bytes.empty()) console_.on_log(bytes, out);
        console_.on_clock(log_console::clock::now(), out);
        take(out);
        requests_.insert(requests_.end(), std::make_move_iterator(out.requests.begin()),
                         std::make_move_iterator(out.requests.end()));
        if (!bytes.empty() || !ready_.empty() || !requests_.empty()) continue;
        if (was_over) return false;
        changed_.wait_for(hold, LOG_POLL);
    }
}

void log_session::close() {
    {
        std::lock_guard hold(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace q3al
