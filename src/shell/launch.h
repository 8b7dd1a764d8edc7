// Start-up, the launch sequence and shutdown.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace q3al {

class end_request;

inline constexpr const char* DEFAULT_PLAYLIST = "./arena/music/playlist.txt";
inline constexpr const char* DEFAULT_RA3_MAPS = "./arena/music/ra3_maps.txt";
inline constexpr const char* DEFAULT_ARENA0_BL = "./arena/music/arena0_bl.txt";

// Status of a launcher that could not set up its lock, mod list, menu, audio or game.
inline constexpr int STARTUP_ERROR_STATUS = 2;

// A start-up step failed; the launcher ends with STARTUP_ERROR_STATUS after its shutdown.
struct startup_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The working folder holds no game the launcher can start. Its message is addressed to the player
// and printed as it is, first, before any window.
struct no_game_error : startup_error {
    using startup_error::startup_error;
};

// The whole launcher: lock, start-up, game, shutdown. `argv` holds the program path first.
// Returns the process's exit status.
int entry_point(const std::vector<std::string>& argv);

// Start-up logic between taking and releasing the lock; returns the exit status (0 when the game
// has ended or the menu was cancelled). Throws startup_error.
int main(const std::vector<std::string>& argv, end_request& ending);

// Starts the music, the game and its console reader, waits for the game (or a request to end),
// and shuts down. It owns the launcher's state for that time. `argv` is the launcher's own
// argument vector, which says whether to echo console lines.
void game_launch(const std::vector<std::string>& game_args, const std::vector<std::string>& argv,
                 end_request& ending);

}  // namespace q3al
