// What the channel's core needs from the system, one implementation per platform: the game as a
// child process with its console (process_posix.cpp, process_windows.cpp), and the launcher's own
// terminal (typed_input_posix.cpp, typed_input_windows.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_item.h"
#include "support/diagnostics.h"

namespace q3al {

class end_request;

// The full argument vector of the child: the executable, "+set", "ttycon", "1", the game arguments.
std::vector<std::string> game_command_line(const std::string& executable,
                                           const std::vector<std::string>& game_args);

// The running game and the launcher's side of its console. Reading, writing and the rest may be
// called from different threads at once.
class child_process {
  public:
    virtual ~child_process() = default;

    // Whether the console is a pseudo-terminal, where the engine draws a prompt and its dialect
    // counts and commands end with LF; otherwise pipes, which draw nothing and take CR LF.
    virtual bool on_terminal() const = 0;
    // Reads at most `size` bytes of the game's output, blocking until some arrive; 0 once the
    // output has ended (the game and all it started have closed the console).
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // A console followed elsewhere than through a byte stream (on Windows, through the engine's
    // log) hands on whole lines and its news with read_item() instead of read().
    virtual bool hands_items() const { return false; }
    // The next line or news, blocking until there is one; false once the console has ended.
    virtual bool read_item(console_item&) { return false; }
    // Such a console tells `news` first what it follows. Called once, before the reader and the
    // writer start.
    virtual void hand_back_to(std::function<void(const engine_event&)> news) { (void)news; }
    // Writes all of `bytes` to the game's input, blocking as long as the game takes to read them.
    // Throws std::system_error.
    virtual void write(std::string_view bytes) = 0;
    // Ends a write under way now where the system allows it, instead of with the console.
    virtual void cancel_write() = 0;
    // How many bytes written to the game it has not read yet, where the system can tell (the input
    // queue of a pseudo-terminal); nothing where it cannot, or once the game has ended.
    virtual std::optional<std::size_t> unread_input() { return std::nullopt; }
    // Whether the music keys show their messages from files the launcher writes ahead (a game that
    // reads no typed commands).
    virtual bool shows_key_messages() const { return false; }
    // Such a console looks at where it is followed this often (seconds) besides the system's
    // notices of its changes; from any thread, never waiting.
    virtual void look_at_log(double every) { (void)every; }

    // Whether the game reads the commands typed into its console, so that a typed "quit" ends it
    // as a player ends it; the engines on Windows read none.
    virtual bool reads_typed_commands() const { return true; }
    // Asks the game's windows to close, as their close button does (Windows); nothing where the
    // game is asked through its console.
    virtual void close_windows() {}

    // Waits until the game has ended or `ending` has a request; true for a request.
    virtual bool wait_for_exit_or_interrupt(end_request& ending) = 0;
    // Waits at most `seconds` until the game and everything left in its process group have ended.
    virtual bool wait_for_exit(double seconds) = 0;
    // Waits at most `seconds` until the game's own process has ended, whatever it left behind.
    virtual bool wait_for_engine_exit(double seconds) { return wait_for_exit(seconds); }
    // What the game left in its process group once it has ended (a helper that a start script put
    // in the background) gets the hangup a terminal gives when it closes: the game's terminal is
    // closing with the launcher. Nothing where the system has no process groups.
    virtual void hang_up() {}
    virtual bool terminate() = 0;
    virtual void kill() = 0;

    // Job control (POSIX): stops the game's process group with the launcher's job, unless the
    // game has already been stopped some other way, which is then left as it is; and continues
    // what that stop stopped. Nothing where the system has no job control.
    virtual void stop_with_job() {}
    virtual void continue_with_job() {}
    // From now on `notice` is told each time the system reports the game stopped (true), by
    // whatever means, or going on again (false). Nothing where the system does not tell.
    virtual void follow_stops(std::function<void(bool stopped)> notice) { (void)notice; }
};

// Starts args[0] with `args`; what it has to say on the way goes to `output`. Where the game
// reads nothing from its console (Windows), `elsewhere` says how it is started instead and how
// its console is followed, and must be given; elsewhere it is unused. Throws game_start_error.
std::unique_ptr<child_process> spawn_game(const std::vector<std::string>& args,
                                          const follow_elsewhere& elsewhere, line_output& output);

// What the player types at the launcher's terminal, for as long as the launcher owns the terminal.
class typed_input {
  public:
    virtual ~typed_input() = default;
    // Waits for typed text and puts it into `text`; false once the input has ended: stop() was
    // called, or the terminal is gone.
    virtual bool read(std::string& text) = 0;
    // Ends a read under way and every later one; from any thread, never blocking.
    virtual void stop() = 0;
};

// Nothing where the launcher has no terminal it could share.
std::unique_ptr<typed_input> open_typed_input();

}  // namespace q3al
