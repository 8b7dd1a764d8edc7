#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/temp_dir.h"

namespace q3al::test {

// Whether the process has ended: gone, or a zombie that nobody has reaped yet (an orphan waits for
// the system's first process, which in a container may never reap it).
bool process_gone(pid_t pid);

// A game folder with the engine simulator as ./qgame.so (or another engine under another name, as
// the Windows simulator as qgame.dll), and temporary folders of its own for the lock file and the
// log of the start, so that tests can run side by side.
class game_folder {
public:
    explicit game_folder(const std::string& engine = Q3AL_ENGINE_SIM_PATH, const std::string& engine_name = "qgame.so");

    const temp_dir& dir() const { return dir_; }
    const temp_dir& lock_dir() const { return lock_dir_; }
    std::filesystem::path lock_path() const;
    // The launcher's state folder (XDG_STATE_HOME), and the log of its last start there.
    const temp_dir& state_dir() const { return state_dir_; }
    std::filesystem::path start_log_path() const { return state_dir_ / "q3a-launcher/last-start.log"; }

    // Appends lines to the simulator's control file (it follows the file as it grows).
    void control(const std::string& lines) const;

    // What the simulator received: one entry per line it read, carriage returns kept.
    std::vector<std::string> received() const;
    // Whether (how often) a whole console line was received.
    bool has_received(const std::string& text) const;
    int count_received(const std::string& text) const;
    bool wait_for_received(const std::string& text, double seconds = 10.0) const;
    // Whether a whole console line holding `command` among the commands it joins was received.
    bool wait_for_command(const std::string& command, double seconds = 10.0) const;

    // Whether the simulator has started (it writes sim-env.txt first) within `seconds`.
    bool game_started(double seconds = 10.0) const;
    // The simulator's process ID, once it has started.
    pid_t game_pid() const;

    // The simulator's arguments, the program path first.
    std::vector<std::string> game_args() const;
    std::map<std::string, std::string> game_env() const;

private:
    temp_dir dir_;
    temp_dir lock_dir_;
    temp_dir state_dir_;
};

// The folder's lock held as a running launcher holds it (the system's lock on the open file, the
// process ID inside), until it goes.
class held_lock {
public:
    explicit held_lock(const game_folder& folder);
    ~held_lock();
    held_lock(const held_lock&) = delete;
    held_lock& operator=(const held_lock&) = delete;

private:
    int fd_;
};

// The real launcher run in a game folder with its output on a pseudo-terminal of the test's.
class launcher_session {
public:
    struct options {
        bool output_on_terminal = true;  // false: standard output is a pipe that is read anyway
        // With the output on a pipe: standard input is still a terminal of the test's (else
        // "/dev/null").
        bool input_on_terminal = false;
        std::map<std::string, std::string> env;  // set in the launcher's environment
        std::vector<std::string> unset;          // removed from it
        // The program started and its own first arguments, before the launcher's; empty: the
        // launcher of this build. (The Windows launcher runs as {wine, q3a-launcher.exe}.)
        std::vector<std::string> program;
        // Standard streams set apart: the descriptor and the file opened on it in its place, or ""
        // for a stream closed.
        std::map<int, std::string> streams;
    };

    launcher_session(const game_folder& folder, const std::vector<std::string>& args)
        : launcher_session(folder, args, options{}) {}
    launcher_session(const game_folder& folder, const std::vector<std::string>& args, const options& opts);
    ~launcher_session();

    pid_t pid() const { return pid_; }
    std::string output();
    // Output lines, carriage returns removed.
    std::vector<std::string> output_lines();
    bool wait_for_output(const std::string& text, double seconds = 10.0);
    int count_output(const std::string& text);
    void interrupt();
    // Types text at the launcher's terminal, as a player would.
    void type(const std::string& text);

    // The exit status, or nothing when the launcher did not end in time.
    std::optional<int> wait_exit(double seconds = 20.0);

private:
    void read_output();

    pid_t pid_ = -1;
    int output_fd_ = -1;
    int terminal_fd_ = -1;  // the test's side of the launcher's terminal, where there is one
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool output_ended_ = false;
    std::optional<int> status_;
};

}  // namespace q3al::test
