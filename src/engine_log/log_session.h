// Carries out the log console's rules for one game: follows the console log as the engine writes
// it, answers the launcher's texts through the log console, and writes, reads and asks what its
// rules request. The game's process is the platform's; this part is the same everywhere.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_log/log_console.h"
#include "support/diagnostics.h"

namespace q3al {

// Sends the question (STATUS_REQUEST or INFO_REQUEST) to `to` and waits at most `patience` for
// the reply: only a datagram from that address, beginning with its reply's header
// (STATUS_REPLY_HEADER or INFO_REPLY_HEADER) and at most MAX_STATUS_REPLY long, counts. Nothing
// when none came (the platform's own file: status_query_posix.cpp, _windows.cpp).
std::optional<std::string> query_server(const server_address& to, server_question question,
                                        std::chrono::milliseconds patience);

// What is sent for a question, and how its reply begins.
std::string_view request_text(server_question question);
std::string_view reply_header(server_question question);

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

// Where the log console's paths are: the game folder (the working folder) and the engine's home.
class log_session {
  public:
    // `logs`: where the console log may be written, looked at before the game starts, so that
    // all the game writes counts; `homes`: the engine's home that each of them means (empty: the
    // game folder), where its config is read once its log has been found there; `ended`: whether
    // the game has ended; `output`: where what the log console has to say goes.
    log_session(game_setup setup, std::vector<std::string> homes, log_tail logs,
                std::function<bool()> ended, line_output& output);

    // Blocks until there is a line of the log or an answer found elsewhere, and hands on the
    // first; false once the game has ended and its log has been read to its end, or close() was
    // called.
    bool next(console_item& item);
    // One text of the launcher, with its line end.
    void write(std::string_view bytes);
    // Writes the files of the music keys' messages that changed.
    void show_key_messages(const key_messages& keys);
    // Ends a read under way and every later one.
    void close();

    // How long a status question waits for the server.
    static constexpr std::chrono::milliseconds STATUS_PATIENCE{800};
    // How often the log is looked at while nothing else wakes the reader.
    static constexpr std::chrono::milliseconds LOG_POLL{40};

  private:
    void carry_out(std::vector<log_request> requests, std::unique_lock<std::mutex>& hold);
    void take(log_console_output& out);

    std::mutex mutex_;
    std::condition_variable changed_;
    log_console console_;
    const std::vector<std::string> homes_;
    log_tail tail_;
    bool home_found_ = false;
    const std::function<bool()> ended_;
    line_output& output_;
    std::deque<console_item> ready_;  // lines and answers not yet handed on
    // What the log and the time have asked for, carried out by the reader once it has handed on
    // the lines before them.
    std::vector<log_request> requests_;
    bool closed_ = false;
};

}  // namespace q3al
