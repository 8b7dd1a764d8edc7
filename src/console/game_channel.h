// The game as a child process with its console connected to the launcher: a pseudo-terminal on
// POSIX, pipes on Windows. One reader thread hands every console line to the launcher, one writer
// thread types the queued texts into the console, and on a terminal the launcher shares with the
// game a forwarder passes on what the player types there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console_item.h"
#include "console/console_reader.h"
#include "console/console_text.h"
#include "core/steps.h"
#include "support/diagnostics.h"

namespace q3al {

class end_request;
class typed_input;

// What to start.
struct game_start {
    std::string executable;
    std::vector<std::string> game_args;  // after "+set ttycon 1"
    console_echo echo;                   // "--debug" / "--rawdebug"
    // Whether what the player types at the launcher's terminal goes to the game: only where that
    // terminal is the launcher's standard input and output alike, and then only while the launcher
    // is in its foreground.
    bool forward_typed_lines = false;
    // Where the game reads nothing from its console (Windows), how the console is followed
    // elsewhere; the shell's choice. Unused where the console is the game's standard streams.
    follow_elsewhere console_elsewhere;
};

// The game could not be started; what() says why, for the player ("Exec format error", "its
// interpreter /bin/x (named on its #! line) is missing").
struct game_start_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How long the end of the game waits at each step before it takes the next.
struct end_waits {
    double quit = 3.0;       // after "quit" was typed (and, on Windows, its windows asked to close)
    double terminate = 2.0;  // after the request to end (SIGTERM to the game's process group)
    double kill = 1.0;       // after the kill, which leaves only the system's reaping
};

class game_channel {
  public:
    // Starts the game and the reader and writer threads (and the forwarder). `on_lines` is called
    // on the reader thread with the console lines of each read, in order, with no lock of the
    // channel held (a console in full flow hands on many lines at once); what it throws is reported
    // as "[DEBUG] <what()>" and reading goes on. It must not own the channel. `on_event`, where the
    // console is followed through the engine's log (Windows), is given the log's news: first the
    // game's setup, on the starting thread (child_process::hand_back_to), then the engine's home on
    // the reader's; on the forwarder's thread it is given the state echo request of a "\showvars"
    // the player typed at the launcher's terminal, which the launcher answers itself instead of
    // passing it on. What the channel has to say (the echo, a failed send) goes to `output`, which
    // outlives it. Throws game_start_error.
    // `on_read` is told, on the writer's thread or the sender's, when the game has read the text of
    // a question sent with a serial, or that the text was dropped unread.
    using console_lines_sink = std::function<void(std::vector<std::string>& lines)>;
    using read_notice = std::function<void(std::uint64_t serial, bool read)>;
    static std::shared_ptr<game_channel> start(const game_start& what, line_output& output,
                                               console_lines_sink on_lines, console_event_sink on_event = {},
                                               read_notice on_read = {});

    // Stops the commands and the forwarder; a reader or writer still blocked then is left to end
    // with the game's console.
    ~game_channel();
    game_channel(const game_channel&) = delete;
    game_channel& operator=(const game_channel&) = delete;

    // Queues one command text for the writer, which writes the texts whole; never waits on the
    // game and never throws. A text that cannot be queued or written is reported as
    // "[DEBUG] Failed to send command: <reason>".
    void send(std::string_view text, text_role role = text_role::other, std::uint64_t serial = 0);
    // Whether the game shows the music keys' messages from files (see child_process).
    bool shows_key_messages() const;
    // Where the console is followed through the engine's log: how often the log is looked at
    // besides the notices of its changes, in seconds; never waits on the game.
    void look_at_log(double every);

    // Waits until the game has ended or an end of the launcher is requested; true for a request.
    bool wait_for_exit_or_interrupt(end_request& ending);
    // The first step of the game's end, as a player ends it: "quit" is typed into its console
    // ahead of any text still waiting, which is dropped (each reported as a failed send), and on
    // Windows its windows are asked to close. From then on the reader hands on no further line.
    // Never waits; a game that has ended already is asked nothing.
    void ask_to_quit();
    // Ends the game: asks it to quit (unless that was done), waits up to `waits.quit` from then,
    // asks it to end (SIGTERM), waits up to `waits.terminate`, and only then kills it and waits up
    // to `waits.kill`. Once the game's own process has ended by itself or on its "quit", what it
    // left in its process group is hung up on (SIGHUP) and not waited for. True when the game has
    // ended.
    bool end_game(const end_waits& waits = {});

    // Asks the game to end (on POSIX, every process of its process group); false when the request
    // could not be made.
    bool terminate();
    // Ends the game (on POSIX its whole process group) at once, when asking was not enough.
    void kill();
    // Waits at most `seconds` for the game to end; true when it has.
    bool wait_for_exit(double seconds);
    // The launcher's job is stopped (Ctrl+Z) or goes on: the game with it, on POSIX. A game
    // stopped some other way is left as it is.
    void stop_with_job();
    void continue_with_job();
    // From now on `notice` is told when the game stops (true), by whatever means, and goes on
    // again (false), where the system tells; on the thread that waits for the game's end.
    void follow_stops(std::function<void(bool stopped)> notice);

    // The end of the session: the texts still waiting are dropped, each reported as a failed
    // send, and so is every later one; the reader hands on no further line and the forwarder ends.
    void stop_commands();
    // Waits at most `seconds` for the reader to reach the end of the game's output; true when it
    // has. A reader still blocked then (something the game started holds the console open) is left
    // to end with the console, and so is a writer still in a write once the commands have stopped.
    bool finish_reading(double seconds);

  private:
    struct shared;

    game_channel(std::shared_ptr<shared> core, std::unique_ptr<typed_input> typed);
    void start_threads();

    const std::shared_ptr<shared> core_;
    const std::unique_ptr<typed_input> typed_;
    // When the game was asked to quit; the end's first wait counts from then.
    std::optional<std::chrono::steady_clock::time_point> quit_asked_;
    std::thread reader_;
    std::thread writer_;
    std::thread forwarder_;
};

}  // namespace q3al
