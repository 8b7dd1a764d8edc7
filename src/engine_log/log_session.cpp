#include "engine_log/log_session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <utility>

#include "core/log_following.h"
#include "engine_log/server_question.h"
#include "support/diagnostics.h"
#include "support/files.h"

namespace q3al {

namespace {

// How much of a log's start tells one session's log from another's: its first line holds the
// moment the engine opened it.
constexpr std::size_t HEAD_SIZE = 256;
// The most read from the log at once; the rest waits for the next read.
constexpr std::size_t LOG_CHUNK = 65536;

// The first bytes of a regular file; nothing for a file that is missing or no regular file (a
// FIFO in a key file's place would hold a plain open for good).
std::optional<std::string> read_head(const std::filesystem::path& path, std::size_t most) {
    file_failure failure;
    const std::optional<regular_file> file = open_regular_file(utf8_text(path), failure);
    if (!file) return std::nullopt;
    std::string head(most, '\0');
    head.resize(std::fread(head.data(), 1, most, file->stream.get()));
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

std::vector<std::filesystem::path> log_tail::folders() const {
    std::vector<std::filesystem::path> folders;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (followed_ && *followed_ != i) continue;
        std::filesystem::path folder = candidates_[i].path.parent_path();
        std::error_code error;
        while (!folder.empty() && !std::filesystem::is_directory(folder, error) &&
               folder != folder.parent_path())
            folder = folder.parent_path();
        if (folder.empty()) folder = ".";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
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

log_session::log_session(game_setup setup, std::vector<std::string> homes, log_tail logs,
                         std::function<bool()> ended)
    : setup_(std::move(setup)),
      homes_(std::move(homes)),
      tail_(std::move(logs)),
      ended_(std::move(ended)),
      look_every_ms_(static_cast<std::int64_t>(LOG_LOOK_CLOSE * 1000)) {
    // Without the system's notices (a limit of watches reached) the log is still looked at, as
    // often as the step asks.
    try {
        watch_ = std::make_unique<folder_watch>();
    } catch (const std::exception&) {
        watch_.reset();
    }
}

void log_session::hand_back_to(std::function<void(const engine_event&)> news) {
    news_ = std::move(news);
    // The step learns first which game it follows.
    news_(engine::from_log{engine_log::followed{setup_}});
}

void log_session::frame(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t room = MAX_LOG_LINE - pending_.size();
        if (end == std::string_view::npos || end > room) {
            const std::size_t taken = std::min(bytes.size(), room);
            pending_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (pending_.size() < MAX_LOG_LINE) return;
        } else {
            pending_.append(bytes.substr(0, end));
            bytes.remove_prefix(end + 1);
        }
        ready_.emplace_back(std::exchange(pending_, std::string()));
    }
}

bool log_session::next(log_item& item) {
    for (;;) {
        if (closed_) return false;
        if (!ready_.empty()) {
            item = std::move(ready_.front());
            ready_.pop_front();
            return true;
        }
        // Whether the game had ended before this look at its log: then what the log holds now is
        // all it will ever hold.
        const bool was_over = ended_();
        watch_folders();
        const std::string bytes = tail_.poll(LOG_CHUNK);
        // The engine's home is where its log is: its config is there too.
        if (const std::optional<std::size_t> followed = tail_.followed();
            followed && !home_found_ && *followed < homes_.size()) {
            home_found_ = true;
            ready_.emplace_back(
                engine_event{engine::from_log{engine_log::found{homes_[*followed]}}});
        }
        frame(bytes);
        if (!bytes.empty() || !ready_.empty()) continue;
        if (was_over) return false;
        wait();
    }
}

// A folder made between the look for the nearest folders and their watch would tell nobody, so
// the look is made again until the folders stand still.
void log_session::watch_folders() {
    if (!watch_) return;
    for (int round = 0; round < MAX_ARM_ROUNDS; ++round) {
        std::vector<std::filesystem::path> folders = tail_.folders();
        if (folders == watched_) return;
        watch_->watch(folders, true);
        watched_ = std::move(folders);
    }
}

void log_session::wait() {
    const std::chrono::milliseconds every{look_every_ms_.load()};
    if (watch_) {
        watch_->wait(every);  // at once, once stopped
        return;
    }
    std::unique_lock hold(mutex_);
    woken_.wait_for(hold, every, [this] { return closed_ || game_over_; });
}

void log_session::look_every(std::chrono::milliseconds every) { look_every_ms_ = every.count(); }

void log_session::game_ended() {
    {
        std::lock_guard hold(mutex_);
        game_over_ = true;
    }
    woken_.notify_all();
    if (watch_) watch_->stop();
}

void log_session::close() {
    {
        std::lock_guard hold(mutex_);
        closed_ = true;
    }
    woken_.notify_all();
    if (watch_) watch_->stop();
}

engine_event read_engine_config(const std::string& path) {
    const std::optional<std::string> content = read_file_bytes(path);
    return engine::from_log{
        engine_log::config_read{content ? music_volume_setting(*content) : std::nullopt}};
}

engine_event ask_game_server(const actions::ask_server& ask) {
    const std::optional<std::string> reply = query_server(ask.to, ask.question, STATUS_PATIENCE);
    std::optional<std::map<std::string, std::string>> info;
    if (reply) {
        info = ask.question == server_question::info ? parse_info_reply(*reply)
                                                     : parse_status_reply(*reply);
    }
    return engine::from_log{engine_log::server_replied{ask.question, ask.use, std::move(info)}};
}

}  // namespace q3al
