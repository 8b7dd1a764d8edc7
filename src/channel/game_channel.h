// The game as a child process with its console connected to the launcher: a pseudo-terminal on
// POSIX, pipes on Windows. One reader thread hands every console line to the launcher, one writer
// thread types the queued texts into the console, and on a terminal the launcher shares with the
// game a forwarder passes on what the player types there.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "channel/console_reader.h"
#include "channel/console_text.h"
#include "state/diagnostics.h"
#include "state/key_bindings.h"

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
};

// The game could not be started; what() says why, for the player ("Exec format error", "its
// interpreter /bin/x (named on its #! line) is missing").
struct game_start_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class game_channel {
  public:
    // Starts the game and the reader and writer threads (and the forwarder). `on_lines` is called
    // on the reader thread with the console lines of each read, in order, with no lock of the
    // channel held (a console in full flow hands on many lines at once); what it throws is reported
    // as "[DEBUG] <what()>" and reading goes on. It must not own the channel. `on_event`, where the
    // console is followed through the engine's log (Windows), is called the same way for each
    // answer found outside the console; on the forwarder's thread it is given the state echo
    // request of a "\showvars" the player typed at the launcher's terminal, which the launcher
    // answers itself instead of passing it on. What the channel has to say
    // (the echo, a failed send) goes to `output`, which outlives it. Throws game_start_error.
    using console_lines_sink = std::function<void(std::vector<std::string>& lines)>;
    static std::shared_ptr<game_channel> start(const game_start& what, line_output& output,
                                               console_lines_sink on_lines, console_event_sink on_event = {});

    // Stops the commands and the forwarder; a reader or writer still blocked then is left to end
    // with the game's console.
    ~game_channel();
    game_channel(const game_channel&) = delete;
    game_channel& operator=(const game_channel&) = delete;

    // Queues one command text for the writer, which writes the texts whole; never waits on the
    // game and never throws. A text that cannot be queued or written is reported as
    // "[DEBUG] Failed to send command: <reason>".
    void send(std::string_view text);
    // Whether the game shows the music keys' messages from files (see child_process), and handing
    // the writer the newest of them; never waits on the game.
    bool shows_key_messages() const;
    void show_key_messages(const key_messages& keys);

    // Waits until the game has ended or an end of the launcher is requested; true for a request.
    bool wait_for_exit_or_interrupt(end_request& ending);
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
    std::thread reader_;
    std::thread writer_;
    std::thread forwarder_;
};

}  // namespace q3al
