// The engine's log, its config and its server, as a device for an engine that reads nothing from
// its console (Windows). The game's process is the platform's; this part is the same everywhere.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/engine_events.h"
#include "core/steps.h"
#include "engine_log/log_console.h"
#include "support/diagnostics.h"
#include "support/folder_watch.h"

namespace q3al {

// Writes `content` to `path` unless a file of the player's has that name (see may_replace);
// false when it did not write.
bool write_own_file(const std::filesystem::path& path, std::string_view content);

// The new bytes of a console log. The engine truncates its log when it opens it, so whatever the
// file held when the game started is an earlier session's: only a change counts, and then the
// file is read from its start. Of several places the log may be in, the first that changes is
// followed.
class log_tail {
  public:
    explicit log_tail(std::vector<std::filesystem::path> candidates);
    // At most `most` new bytes; empty when there are none.
    std::string poll(std::size_t most);
    // Which of the candidates is being followed: the first that changed; nothing before.
    std::optional<std::size_t> followed() const { return followed_; }
    // The folders whose changes tell of the logs looked at: each one's folder, or, while that is
    // not there yet, the nearest folder above it that is.
    std::vector<std::filesystem::path> folders() const;

  private:
    struct candidate {
        std::filesystem::path path;
        std::optional<std::uintmax_t> size;  // at the start, while it has not changed
        std::string head;                    // the first bytes at the start
        bool changed = false;
        std::uintmax_t offset = 0;
    };
    std::string read_from(candidate& log, std::size_t most);

    std::vector<candidate> candidates_;
    std::optional<std::size_t> followed_;
};

// The engine's log as a device, for an engine that reads nothing from its console (Windows). Its
// reader follows the console log as the engine writes it and hands on its lines, framed, in order,
// for the shell to classify as it does a terminal's, with the engine's home once its log is found
// there. It waits for the system's notices of changes in the log's folder, and looks at the log
// itself as often as the step asks (actions::look_at_log), since a notice may come late. The
// launcher types nothing here: the step asks for the reads, the server questions and the keys'
// files it needs as actions of its own. The device decides nothing and holds no lock across I/O.
//
// What it hands on, in order: a line of the log (one line, without its line end), or the
// device's own news (engine_log::found).
using log_item = std::variant<std::string, engine_event>;

class log_session {
  public:
    // `logs`: where the console log may be written, looked at before the game starts, so that
    // all the game writes counts; `homes`: the engine's home that each of them means (empty: the
    // game folder); `ended`: whether the game has ended.
    log_session(game_setup setup, std::vector<std::string> homes, log_tail logs,
                std::function<bool()> ended);

    // Tells `news` the game's setup. Called once, before anything is handed over.
    void hand_back_to(std::function<void(const engine_event&)> news);
    // The reader's, from one thread: blocks until there is a line of the log (without its line
    // end) or news of the reader's own, and hands on the first; false once the game has ended and
    // its log has been read to its end, or close() was called.
    bool next(log_item& item);
    // From now on the log is looked at this often besides the notices of its changes; from any
    // thread. Until the step says otherwise, as often as while it waits for an answer.
    void look_every(std::chrono::milliseconds every);
    // The game has ended: what its log still holds is read at once, and then the reading ends.
    void game_ended();
    // Ends a read under way and every later one.
    void close();

  private:
    // Frames new log bytes into lines; a line longer than MAX_LOG_LINE goes in pieces.
    void frame(std::string_view bytes);
    // Watches the folders the logs are in now, before the log is looked at: a change made after
    // the look ends the wait that follows.
    void watch_folders();
    // Until the log changes, the time to look again has come, or the reading is to end.
    void wait();

    const game_setup setup_;
    std::function<void(const engine_event&)> news_;  // set before the threads start

    // The reader's alone.
    const std::vector<std::string> homes_;
    log_tail tail_;
    bool home_found_ = false;
    std::string pending_;             // log bytes after the last line end
    std::deque<log_item> ready_;      // lines and news not yet handed on
    const std::function<bool()> ended_;
    std::unique_ptr<folder_watch> watch_;  // nothing where the system gives no notices
    std::vector<std::filesystem::path> watched_;

    std::atomic<std::int64_t> look_every_ms_;
    std::atomic<bool> closed_{false};
    // Where there are no notices, the wait ends on these.
    std::mutex mutex_;
    std::condition_variable woken_;
    bool game_over_ = false;
};

// How long a server question waits for the reply, its request sent four times meanwhile. The
// questions of a map load (the info, then the arena) are asked one after the other, and both
// end within the time the step gives the arena's answer (ANSWER_PATIENCE).
inline constexpr std::chrono::milliseconds STATUS_PATIENCE{1800};

// The step's reads and questions for an engine followed through its log, carried out on a worker:
// the music volume in the engine's config (engine_log::config_read), and a game server's reply
// (engine_log::server_replied). Each waits a bounded time and never throws for what the disk or
// the network does.
engine_event read_engine_config(const std::string& path);
engine_event ask_game_server(const actions::ask_server& ask);

}  // namespace q3al
