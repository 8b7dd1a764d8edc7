// How a game followed through its console log is started (ioquake3 on Windows): what the engine
// is told in addition, the keys file it runs, and the places its log may be in, all set up before
// the engine starts so that everything it writes from then on counts.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_log/log_session.h"
#include "support/diagnostics.h"

namespace q3al {

// How a game followed through its log is started: the engine's whole argument vector, and, once
// the game runs, the device that follows its log; `ended` tells whether the game has ended.
struct log_start {
    std::vector<std::string> args;
    std::function<std::unique_ptr<log_session>(std::function<bool()> ended)> follow;
};

// The game's own argument vector (the executable, "+set", "ttycon", "1", the game arguments)
// with the log console's arguments added, the keys file written into the mod's folder, and the
// log looked at where the engine may write it; the console it then makes is a log_session.
log_start follow_through_log(const std::vector<std::string>& game_line, line_output& output);

// The engine's home when the command line names none (the platform's own file:
// default_home_windows.cpp, default_home_posix.cpp).
std::filesystem::path default_home();

}  // namespace q3al
