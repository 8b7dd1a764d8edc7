// The launcher's own process: detaching from a non-terminal output, and the requests to end it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console_item.h"

namespace q3al {

class end_request;

inline constexpr const char* DEFAULT_WIN_GAME_EXE = "./qgame.dll";
inline constexpr const char* DEFAULT_LIN_GAME_EXE = "./qgame.so";
extern const char* const DEFAULT_GAME_EXE;  // the one of the two that fits this system

// Whether the launcher's own switches ("--debug", "--rawdebug") are recognised in any letter
// case, as Windows programs take their switches.
extern const bool SWITCHES_IGNORE_CASE;

// Whether the launcher's standard output is a terminal, where a player reads its messages. Never on
// Windows, where the launcher is a windowed program.
bool output_is_terminal();

// Where the log of the last start is kept: "q3a-launcher/last-start.log" in the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state; %LOCALAPPDATA% on Windows). Empty when there is none.
std::filesystem::path start_log_path();

// How a player opens the manual: the manual page once installed; before that, on POSIX, the page
// in the source folder the program was built from, while that is there; on Windows the README
// that comes with the program.
std::string manual_reference();

// Whether the game's executable can be started: missing (or not a regular file), there but not
// executable, or ready.
enum class game_file { missing, not_executable, ready };
game_file game_file_state(const std::string& path);

// Whether the launcher's standard input and standard output are one and the same terminal: only
// then is what the player types there meant for the game. Never on Windows.
bool typed_lines_reach_game();

// How the game's console is followed where the game reads nothing from it: on Windows through the
// engine's log (followed_log.h); nothing where the console is the game's
// standard streams.
follow_elsewhere console_elsewhere();

// Opens "/dev/null" on each of the descriptors 0, 1 and 2 that is closed, as daemons do. Called
// first, before anything is opened: a descriptor opened later (the lock, the game's terminal, a
// music file) would otherwise take the free number, and what the launcher or a library writes to
// standard error would land there, even in the game's console. Nothing on Windows.
void open_closed_standard_streams();

// When standard output is not a terminal, diagnostic lines go nowhere, standard input is
// "/dev/null" (a terminal left there is not the launcher's to read) and the launcher starts a
// session of its own (silently staying where it is when the system refuses). POSIX only.
void detach_unless_terminal();

// Passes every request to end the launcher to `ending`, from a thread of its own: Ctrl+C,
// and on POSIX Ctrl+\ (SIGQUIT), SIGTERM (logout, a session manager) and SIGHUP (the terminal
// closed), all of which end the session the same orderly way; on Windows also Ctrl+Break and the
// console's closing. On POSIX it reports the end of child processes (SIGCHLD) there too, and the
// terminal's job control: Ctrl+Z (SIGTSTP) stops the game with the launcher, SIGCONT continues
// both (end_request's job hooks). A signal ignored when the launcher starts (SIGHUP under nohup,
// SIGINT and SIGQUIT in a background job of a shell without job control) is not watched: it stays
// ignored, in the launcher and in the game. Made before any other thread starts, so that every
// thread inherits the signal mask; watching stops when it goes.
class end_request_watch {
public:
    explicit end_request_watch(end_request& ending);
    ~end_request_watch();
    end_request_watch(const end_request_watch&) = delete;
    end_request_watch& operator=(const end_request_watch&) = delete;

private:
    struct watcher;
    std::unique_ptr<watcher> watcher_;
};

// The program's arguments as UTF-8, the program path first. On Windows they are read as UTF-16
// from the process's command line, not through the ANSI code page of `argv`.
std::vector<std::string> program_arguments(int argc, char** argv);

// Writing to a closed pipe reports an error instead of ending the process.
void ignore_broken_pipes();

// A launcher started in the background of its shell goes on following the game: the terminal's job
// control never stops it for reading or writing the terminal (SIGTTIN, SIGTTOU). Called before any
// other thread starts; the game gets the default behaviour back. Nothing on Windows.
void keep_running_in_the_background();

}  // namespace q3al
