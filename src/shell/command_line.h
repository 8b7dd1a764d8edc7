// The launcher's own switches on its command line, and the texts of --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console_text.h"

namespace q3al {

// What the command line asks of the launcher itself. --help and --version end the launcher before
// anything else happens, wherever they stand among the arguments.
struct launcher_switches {
    bool help = false;
    bool version = false;
};

// `argv` holds the program path first; `ignore_case` as for the echo switches (Windows).
launcher_switches read_launcher_switches(const std::vector<std::string>& argv, bool ignore_case);

// An argument as it is compared with the launcher's own switches: lower-cased (ASCII) when they
// are recognised in any letter case.
std::string switch_form(std::string_view arg, bool ignore_case);

// Whether an argument is one of the launcher's own switches "--debug" and "--rawdebug".
bool is_echo_switch(std::string_view arg, bool ignore_case);

// Whether an argument names the mod setting "fs_game", in any letter case as the engine takes
// setting names: such an argument means the mod is chosen on the command line.
bool names_mod_setting(std::string_view arg);

// The echo asked for anywhere in the launcher's argument vector, the program path included: on
// POSIX the switches as written, on Windows in any letter case.
console_echo echo_requested(const std::vector<std::string>& argv, bool ignore_case);

// The usage printed by --help; `game_exe` is the game's executable ("./qgame.so"), `start_log`
// where the log of the last start is kept, and `manual` how to open the manual.
std::string usage_text(const std::string& game_exe, const std::string& start_log,
                       const std::string& manual);

// The name and version printed by --version.
std::string version_text();

}  // namespace q3al
