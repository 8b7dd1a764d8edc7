// The game as a child process with its console connected to the launcher: a pseudo-terminal on
// POSIX, pipes on Windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/console_text.h"
#include "state/game_commands.h"

namespace q3al {

// Called by the console reader for every line, in the order the game printed them.
using line_handler = std::function<void(const std::string& line, const std::shared_ptr<game_process>& proc)>;

class game_child : public game_process {
public:
    // Queues one command text for the game's writer thread, which writes the texts whole and in
    // order; never waits on the game. Throws std::runtime_error when the text cannot be queued.
    void write_command(std::string_view cmd) override = 0;
    // Whether the child has ended (and has been reaped).
    virtual bool has_exited() = 0;
    // Waits until the child has ended or the launcher is asked to end (the_state().ending); true
    // for such a request.
    virtual bool wait_for_exit_or_interrupt() = 0;
    // Asks the child to end (on POSIX, every process of its process group); false when the
    // request could not be made.
    virtual bool terminate() = 0;
    // Ends the child (on POSIX its whole process group) at once, when asking was not enough.
    virtual void kill() = 0;
    // Waits at most `seconds` for the child to end; true when it has.
    virtual bool wait_for_exit(double seconds) = 0;
    // The launcher's side of the pseudo-terminal, or -1 where there is none.
    virtual int master_fd() const = 0;
    // The end of the session for commands: those still waiting are dropped, each reported as a
    // failed send, and so is every later one.
    virtual void stop_commands() = 0;
    // Waits at most `seconds` for the console reader to reach the end of the game's output; true
    // when it has. A reader still blocked then (something the game started holds the console
    // open) is left to end with the process, and so is a writer still in a write once the
    // commands have stopped.
    virtual bool finish_reading(double seconds) = 0;
};

// Lets a thread tell that it has ended, and another wait for that with a deadline.
class end_notice {
public:
    void mark() {
        {
            std::lock_guard hold(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    bool wait_for(double seconds) {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

// How long the end of the session waits for a writer that is still in a write.
inline constexpr double WRITER_WAIT_SECONDS = 0.5;

// Joins a thread that has ended; one that has not is left to end with the process.
inline void join_or_detach(std::thread& thread, bool ended) {
    if (!thread.joinable()) return;
    if (ended) {
        thread.join();
    } else {
        thread.detach();
    }
}

// Starts `executable` with "+set ttycon 1" and `game_args`, and a console reader thread that hands
// each line to `handler`; `launcher_argv` says whether the reader echoes lines. Throws
// std::system_error when the game cannot be started.
std::shared_ptr<game_child> start_game(const std::string& executable,
                                       const std::vector<std::string>& game_args,
                                       const std::vector<std::string>& launcher_argv, line_handler handler);

// The full argument vector of the child: the executable, "+set", "ttycon", "1", the game arguments.
std::vector<std::string> game_command_line(const std::string& executable,
                                           const std::vector<std::string>& game_args);

// Lets the reader and the writer agree on the console's dialect: once the ioquake3 "tty]" prompt
// has been seen, every command goes with a leading "\", which that console needs to run it as a
// command instead of sending it as chat while a map is loaded. The classic "]" console would take
// "\cmd" as an unknown command, so commands go to it unchanged. On both, the commands of one text
// are typed as lines of their own.
class console_dialect {
public:
    void saw_prompt(console_prompt prompt) {
        if (prompt == console_prompt::tty) tty_console_ = true;
    }
    // The command text as it is written, without the line end.
    std::string command_text(std::string_view cmd) const;
    // How the reader treats erase sequences on this console.
    erase_mode erases() const { return tty_console_ ? erase_mode::apply : erase_mode::remove; }

private:
    std::atomic<bool> tty_console_{false};
};

// What both readers do with the bytes of each read: frame them into lines; decode, strip and trim
// each line; remove the prompt where the console draws one; echo the line and hand it to the
// handler. A line the handler fails on is reported and does not end the reading.
class console_reader {
public:
    // On a pseudo-terminal `dialect` follows the prompts seen; a pipe (nullptr) draws none.
    console_reader(console_dialect* dialect, const console_echo& echo, line_handler handler,
                   std::shared_ptr<game_process> proc);
    void take(std::string_view bytes);

private:
    void deliver(std::string_view raw);

    console_dialect* const dialect_;
    const console_echo echo_;
    const line_handler handler_;
    const std::shared_ptr<game_process> proc_;
    line_framer framer_;
    std::string scratch_;
    std::string line_;
};

}  // namespace q3al
