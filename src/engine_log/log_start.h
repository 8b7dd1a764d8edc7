// How a game followed through its console log is started (ioquake3 on Windows): what the engine
// is told in addition, the keys file it runs, and the places its log may be in, all set up before
// the engine starts so that everything it writes from then on counts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/console_item.h"
#include "support/diagnostics.h"

namespace q3al {

// The game's own argument vector (the executable, "+set", "ttycon", "1", the game arguments)
// with the log console's arguments added, the keys file written into the mod's folder, and the
// log looked at where the engine may write it; the console it then makes is a log_session.
followed_start follow_through_log(const std::vector<std::string>& game_line, line_output& output);

// The engine's home when the command line names none (the platform's own file:
// default_home_windows.cpp, default_home_posix.cpp).
std::filesystem::path default_home();

}  // namespace q3al
